// Detects whether the compiler offers `std::error::Request` and `Error::provide`
// (nightly's error_generic_member_access). The runtime's `FaultryProvide` exists only
// then. impl/build.rs runs the same probe, so the derive emits `provide` methods
// exactly when this crate can serve them.
//
// The probe never fails the build: a compiler that cannot be run, or any other
// problem, just means "not supported".
//
// It also reads the compiler's version for the `#[diagnostic]` attributes that make
// a misused field's type error speak of the field (src/lib.rs): `on_unimplemented`
// since 1.78, `do_not_recommend` since 1.85; older compilers reject the namespace.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
use std::backtrace::Backtrace;
use std::error::{Error, Request};
pub fn forward<'a>(error: &'a (dyn Error + 'static), trace: &'a Backtrace, request: &mut Request<'a>) {
    error.provide(request);
    request.provide_ref::<Backtrace>(trace);
}
"#;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rustc-check-cfg=cfg(faultry_provide)");
    println!("cargo:rustc-check-cfg=cfg(faultry_diagnostic)");
    println!("cargo:rustc-check-cfg=cfg(faultry_do_not_recommend)");
    if compiler_supports_provide() {
        println!("cargo:rustc-cfg=faultry_provide");
    }
    let minor = compiler_minor_version().unwrap_or(0);
    if minor >= 78 {
        println!("cargo:rustc-cfg=faultry_diagnostic");
    }
    if minor >= 85 {
        println!("cargo:rustc-cfg=faultry_do_not_recommend");
    }
}

fn rustc_command() -> Command {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    match env::var_os("RUSTC_WRAPPER").filter(|w| !w.is_empty()) {
        Some(wrapper) => {
            let mut cmd = Command::new(wrapper);
            cmd.arg(rustc);
            cmd
        }
        None => Command::new(rustc),
    }
}

// The minor version of `rustc --version` ("rustc 1.95.0 (...)").
fn compiler_minor_version() -> Option<u32> {
    let output = rustc_command()
        .arg("--version")
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()?;
    let text = String::from_utf8(output.stdout).ok()?;
    let version = text.split_whitespace().nth(1)?;
    let mut parts = version.split('.');
    if parts.next()? != "1" {
        return None;
    }
    parts.next()?.parse().ok()
}

fn compiler_supports_provide() -> bool {
    let Some(out_dir) = env::var_os("OUT_DIR").map(PathBuf::from) else {
        return false;
    };
    let source = out_dir.join("faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let mut cmd = rustc_command();
    cmd.args([
        "--edition=2021",
        "--crate-type=lib",
        "--crate-name=faultry_probe",
        "--emit=metadata",
    ])
    .arg("--out-dir")
    .arg(&out_dir)
    .arg(&source);
    if let Ok(target) = env::var("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // The user's flags may decide what compiles (e.g. -Zallow-features).
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        cmd.args(flags.split('\x1f').filter(|f| !f.is_empty()));
    }
    cmd.stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());
    cmd.status().map(|s| s.success()).unwrap_or(false)
}
