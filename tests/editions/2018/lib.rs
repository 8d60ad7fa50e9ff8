//! Edition 2018: `async`, `await`, `dyn` and `try` are reserved, and paths start
//! from the extern prelude.
#![deny(warnings, rust_2018_idioms, unused_qualifications)]

#[path = "../common/errors.rs"]
pub mod errors;

#[cfg(feature = "compile-fail")]
#[path = "../common/fail.rs"]
pub mod fail;
