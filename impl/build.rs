// Builds the C++ engine into a static library linked into this proc-macro, and
// probes whether the compiler offers `std::error::Request` (nightly's
// error_generic_member_access): only then does the derive emit `provide` methods,
// since they name that type. The probe is the one of the runtime crate's build.rs,
// so both crates agree; it never fails the build.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    watch_engine_sources(Path::new("engine"));

    println!("cargo:rustc-check-cfg=cfg(faultry_provide)");
    if compiler_supports_provide() {
        println!("cargo:rustc-cfg=faultry_provide");
    }

    let msvc = env::var("CARGO_CFG_TARGET_ENV").is_ok_and(|e| e == "msvc");
    let mut build = cc::Build::new();
    // No debug info: it costs a sixth of the compile time and is no use inside
    // rustc; the engine is debugged through its CMake build.
    build
        .cpp(true)
        .file("engine/all.cpp")
        .include("engine")
        .warnings(false)
        .debug(false);
    if msvc {
        build.flag("/std:c++17").flag("/w");
    } else {
        build
            .flag("-std=c++17")
            .flag("-fvisibility=hidden")
            .flag("-w");
    }
    build.compile("faultry_engine");
}

// Every engine source but the C++ tests and the CLI, which the library never
// includes. Files only: a watched directory would count changes anywhere below it.
fn watch_engine_sources(root: &Path) {
    let mut dirs = vec![root.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let Ok(entries) = fs::read_dir(&dir) else {
            continue;
        };
        for entry in entries.flatten() {
            let path = entry.path();
            let Ok(kind) = entry.file_type() else {
                continue;
            };
            if kind.is_dir() {
                let name = entry.file_name();
                if !(dir == root && (name == "tests" || name == "cli")) {
                    dirs.push(path);
                }
            } else {
                println!("cargo:rerun-if-changed={}", path.display());
            }
        }
    }
}

const PROBE: &str = r#"
#![feature(error_generic_member_access)]
use std::backtrace::Backtrace;
use std::error::{Error, Request};
pub fn forward<'a>(error: &'a (dyn Error + 'static), trace: &'a Backtrace, request: &mut Request<'a>) {
    error.provide(request);
    request.provide_ref::<Backtrace>(trace);
}
"#;

fn compiler_supports_provide() -> bool {
    let Some(out_dir) = env::var_os("OUT_DIR").map(PathBuf::from) else {
        return false;
    };
    let source = out_dir.join("faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let mut cmd = match env::var_os("RUSTC_WRAPPER").filter(|w| !w.is_empty()) {
        Some(wrapper) => {
            let mut cmd = Command::new(wrapper);
            cmd.arg(rustc);
            cmd
        }
        None => Command::new(rustc),
    };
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
