//! The derive of the `faultry` crate. Everything the derive decides is made by the
//! C++ engine in `engine/`; this crate registers the derive and carries tokens
//! across the C ABI of `engine/entry.hpp` (`abi`): it flattens the input into
//! records (`flatten`, in the format of `wire`) and rebuilds the engine's output
//! (`rebuild`). It never looks at syntax.
//!
//! A proc macro runs inside the user's compiler, built without optimisation in
//! the default profile. Where the code is written for that rather than in the
//! plain form, a figure says what it saves: instructions (callgrind) of the
//! rustc of a warm `cargo check` of 1000 error types (`bench/gen.py`), e.g.
//! "(16.2 M)".
// The generated `provide` methods use nightly's `error_generic_member_access`; the
// derive lets them do so, so that its users never need the feature gate.
#![cfg_attr(faultry_provide, feature(allow_internal_unstable))]
#![cfg_attr(faultry_provide, allow(internal_features))]

mod abi;
#[cfg(feature = "bridge-tests")]
mod bridge_tests;
mod flatten;
mod rebuild;
mod runtime;
mod wire;

use proc_macro::TokenStream;
use std::panic::{catch_unwind, AssertUnwindSafe};

const INTERNAL_ERROR: &str = "faultry: internal error in the derive engine";

#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
#[cfg_attr(faultry_provide, allow_internal_unstable(error_generic_member_access))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    // `provide` methods name `std::error::Request`, which only nightly has.
    let flags = if cfg!(faultry_provide) {
        abi::FLAG_PROVIDE
    } else {
        0
    };
    guarded(|| {
        let (flat, output) = through_engine(input, abi::Call::Expand(flags))?;
        rebuild::rebuild(&output, &flat)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// What the runtime crate `faultry` needs to know of the compiler: see `runtime`.
#[doc(hidden)]
#[proc_macro]
#[cfg_attr(faultry_provide, allow_internal_unstable(error_generic_member_access))]
pub fn __runtime(input: TokenStream) -> TokenStream {
    // Nothing in it panics: no `guarded` (29 M of this crate's compile).
    runtime::expand(input)
}

// The proc macros of the bridge's tests: see `bridge_tests`.

#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_roundtrip(input: TokenStream) -> TokenStream {
    bridge_tests::roundtrip(input)
}

#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_echo(input: TokenStream) -> TokenStream {
    bridge_tests::echo(input)
}

#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_rebuild(input: TokenStream) -> TokenStream {
    bridge_tests::rebuild_bytes(input)
}

#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_call_site(input: TokenStream) -> TokenStream {
    bridge_tests::call_site(input)
}

#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_compare(input: TokenStream) -> TokenStream {
    bridge_tests::compare(input)
}

/// Runs `f`, and None if it panics: a `proc_macro` function that refuses its
/// arguments panics, and a panic must not escape into the compiler.
fn guarded<T>(f: impl FnOnce() -> Option<T>) -> Option<T> {
    catch_unwind(AssertUnwindSafe(f)).ok().flatten()
}

/// The flattened input and the engine's output, or None on any failure of the
/// engine call.
fn through_engine(input: TokenStream, call: abi::Call) -> Option<(flatten::Flat, Vec<u8>)> {
    let flat = flatten::flatten_at(input, false)?;
    let output = abi::call_engine(&flat.bytes, call)?;
    Some((flat, output))
}

fn compile_error(message: &str) -> TokenStream {
    // Debug formatting of a str is a valid string literal.
    format!("::core::compile_error! {{ {message:?} }}")
        .parse()
        .unwrap_or_default()
}
