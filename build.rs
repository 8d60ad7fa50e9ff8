// Whether the compiler offers `std::error::Request` and `Error::provide` (nightly's
// error_generic_member_access): the runtime's `FaultryProvide` exists only then, and
// the derive emits `provide` methods exactly then. faultry-impl's build script has
// found out already and says so through its `links` metadata
// (DEP_FAULTRY_ENGINE_0_1_PROVIDE), so both crates agree and the probe runs once.
// A build system that does not pass that metadata on gets the same probe here.
//
// The probe never fails the build: a compiler that cannot be run, or any other
// problem, just means "not supported".

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let reported = (
        env::var("DEP_FAULTRY_ENGINE_0_1_PROVIDE"),
        env::var("DEP_FAULTRY_ENGINE_0_1_CHECK_CFG"),
    );
    let (provide, check_cfg) = match reported {
        (Ok(provide), Ok(check_cfg)) => {
            // For `cargo build -vv`: which of the two ways answered.
            println!("provide: reported by faultry-impl");
            (provide == "1", check_cfg == "1")
        }
        _ => {
            println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
            println!("provide: probed here");
            probe()
        }
    };
    // Older cargos warn about an instruction they do not know.
    if check_cfg {
        println!("cargo:rustc-check-cfg=cfg(faultry_provide)");
    }
    if provide {
        println!("cargo:rustc-cfg=faultry_provide");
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

/// (provide, check_cfg), as impl/build.rs finds them.
fn probe() -> (bool, bool) {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let release = Command::new(&rustc)
        .arg("-vV")
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()
        .filter(|o| o.status.success())
        .and_then(|o| String::from_utf8(o.stdout).ok())
        .and_then(|text| {
            text.lines()
                .find_map(|l| l.strip_prefix("release: "))
                .map(|r| r.trim().to_string())
        });
    let (minor, stable) = match &release {
        Some(r) => (
            r.split('.').nth(1).and_then(|m| m.parse::<u32>().ok()),
            !r.contains('-'),
        ),
        None => (None, false),
    };
    let may_have_feature = !stable || env::var_os("RUSTC_BOOTSTRAP").is_some();
    (
        may_have_feature && compiles_probe(rustc),
        minor.map_or(false, |m| m >= 80),
    )
}

fn compiles_probe(rustc: OsString) -> bool {
    let out_dir = match env::var_os("OUT_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => return false,
    };
    let source = out_dir.join("faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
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
