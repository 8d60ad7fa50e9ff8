// What the compiler offers: whether generated code may implement
// `Error::provide` (nightly's error_generic_member_access), found by compiling a
// small probe, and the compiler's minor version; then what cargo is told of it,
// for this crate and, through its `__runtime!` macro, for the runtime crate.

use std::env;
use std::fs;

use crate::text::{cat, command, has, next_line, next_piece, ok, starts, stdout_of, var};

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
use std::backtrace::Backtrace;
use std::error::{Error, Request};
pub fn forward<'a>(error: &'a (dyn Error + 'static), trace: &'a Backtrace, request: &mut Request<'a>) {
    error.provide(request);
    request.provide_ref::<Backtrace>(trace);
}
"#;

/// (generated code may implement `provide`, the compiler's minor version).
///
/// `rustc -vV` first: a stable compiler cannot have the feature (unless
/// RUSTC_BOOTSTRAP says otherwise). The probe compile itself runs only where the
/// feature may exist. Never fails the build: a compiler that cannot be run just
/// means "not supported".
pub fn rustc(out_dir: &str) -> (bool, u32) {
    // The wrapper, if any, and the compiler.
    let rustc = [
        var("RUSTC_WRAPPER").unwrap_or(""),
        var("RUSTC").unwrap_or("rustc"),
    ];
    let rustc = if rustc[0].is_empty() {
        &rustc[1..2]
    } else {
        &rustc[0..2]
    };
    // "release: 1.95.0", "release: 1.97.0-nightly", "release: 1.96.0-beta.3"
    let mut minor = 0;
    let mut stable = false;
    let version = stdout_of(command(&rustc[rustc.len() - 1..rustc.len()], &["-vV"]));
    let version = version.unwrap_or("");
    let mut pos = 0;
    while let Some(line) = next_line(version, &mut pos) {
        if starts(line.as_bytes(), 0, b"release: ") {
            let mut part = "release: ".len();
            next_piece(line, &mut part, is_dot, false);
            minor = next_piece(line, &mut part, is_dot, false)
                .unwrap_or("")
                .parse()
                .unwrap_or(0);
            stable = !has(line, "-");
        }
    }
    if stable && env::var_os("RUSTC_BOOTSTRAP").is_none() {
        return (false, minor);
    }

    let source = cat(&[out_dir, "/faultry_probe.rs"]);
    if ok(fs::write(source, PROBE)).is_none() {
        return (false, minor);
    }
    let mut cmd = command(
        rustc,
        &[
            "--edition=2021",
            "--crate-type=lib",
            "--crate-name=faultry_probe",
            "--emit=metadata",
            "--out-dir",
            out_dir,
            source,
        ],
    );
    if let Some(target) = var("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // The user's flags may decide what compiles (e.g. -Zallow-features).
    let flags = var("CARGO_ENCODED_RUSTFLAGS").unwrap_or("");
    let mut pos = 0;
    while let Some(flag) = next_piece(flags, &mut pos, is_unit_separator, true) {
        cmd.arg(flag);
    }
    (stdout_of(cmd).is_some(), minor)
}

fn is_dot(c: u8) -> bool {
    c == b'.'
}

fn is_unit_separator(c: u8) -> bool {
    c == 0x1f
}

/// Tells cargo what the probe found, as cfgs of this crate: `faultry_provide`
/// for the derive's `provide` methods, and for `__runtime!`, which passes them on
/// to the runtime crate (src/runtime.rs), also `faultry_diagnostic` (the
/// `#[diagnostic]` namespace with `on_unimplemented`, 1.78) and
/// `faultry_do_not_recommend` (1.85); older compilers reject the namespace.
pub fn report(provide: bool, minor: u32, cargo: &mut String) {
    cargo.push_str("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP\n");
    // cargo 1.80 knows rustc-check-cfg; older ones warn about the instruction.
    if minor >= 80 {
        cargo.push_str(
            "cargo:rustc-check-cfg=cfg(faultry_provide)\n\
             cargo:rustc-check-cfg=cfg(faultry_diagnostic)\n\
             cargo:rustc-check-cfg=cfg(faultry_do_not_recommend)\n",
        );
    }
    if provide {
        cargo.push_str("cargo:rustc-cfg=faultry_provide\n");
    }
    if minor >= 78 {
        cargo.push_str("cargo:rustc-cfg=faultry_diagnostic\n");
    }
    if minor >= 85 {
        cargo.push_str("cargo:rustc-cfg=faultry_do_not_recommend\n");
    }
}
