// Whether the compiler offers `std::error::Request` and `Error::provide` (nightly's
// error_generic_member_access): the runtime's `FaultryProvide` exists only then, and
// the derive emits `provide` methods exactly then. faultry-impl's build script finds
// out, once for both crates, and says so through its `links` metadata; this script
// only passes the answer on, so that the two crates always agree.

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
    }
    if provide.as_deref() == Ok("1") {
        println!("cargo:rustc-cfg=faultry_provide");
    }
}
