// Whether the compiler offers `std::error::Request` and `Error::provide` (nightly's
// error_generic_member_access): the runtime's `FaultryProvide` exists only then, and
// the derive emits `provide` methods exactly then. faultry-impl's build script finds
// out, once for both crates, and says so through its `links` metadata; this script
// only passes the answer on, so that the two crates always agree.
//
// It also passes on the compiler's version, for the `#[diagnostic]` attributes that
// make a misused field's type error speak of the field (src/lib.rs):
// `on_unimplemented` since 1.78, `do_not_recommend` since 1.85; older compilers
// reject the namespace.

use std::env;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let provide = env::var("DEP_FAULTRY_ENGINE_0_1_PROVIDE");
    let check_cfg = env::var("DEP_FAULTRY_ENGINE_0_1_CHECK_CFG");
    if provide.is_err() || check_cfg.is_err() {
        // Only a build tool that does not pass `links` metadata on gets here.
        println!(
            "cargo:warning=faultry-impl did not report whether the compiler offers \
             `provide` (DEP_FAULTRY_ENGINE_0_1_PROVIDE): building without it"
        );
    }
    // Older cargos warn about an instruction they do not know.
    if check_cfg.as_deref() == Ok("1") {
        println!("cargo:rustc-check-cfg=cfg(faultry_provide)");
        println!("cargo:rustc-check-cfg=cfg(faultry_diagnostic)");
        println!("cargo:rustc-check-cfg=cfg(faultry_do_not_recommend)");
    }
    if provide.as_deref() == Ok("1") {
        println!("cargo:rustc-cfg=faultry_provide");
    }
    let minor: u32 = env::var("DEP_FAULTRY_ENGINE_0_1_RUSTC_MINOR")
        .ok()
        .and_then(|m| m.parse().ok())
        .unwrap_or(0);
    if minor >= 78 {
        println!("cargo:rustc-cfg=faultry_diagnostic");
    }
    if minor >= 85 {
        println!("cargo:rustc-cfg=faultry_do_not_recommend");
    }
}
