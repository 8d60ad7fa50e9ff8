// Builds the C++ engine into a static library linked into this proc-macro, and
// finds out, once for this crate and the runtime crate, whether the compiler offers
// `std::error::Request` (nightly's error_generic_member_access): only then does the
// derive emit `provide` methods, since they name that type.
//
// The C++ compiler is called directly, MSVC's cl.exe too: building the `cc` crate
// first would sit on the critical path of every clean build, and every user would
// have to fetch it (cargo resolves a build-dependency for every platform, even one
// declared for MSVC alone).
//
// The parts, each to be read on its own:
//   build/toolchain.rs  the host's compiler, archiver and C++ runtime, and the flags
//   build/compile.rs    the compiles, the library, the rerun triggers
//   build/probe.rs      what the compiler offers, and what the runtime crate is told
//   build/text.rs       what they share: messages, the environment, commands, text
//
// This script sits on the critical path of every clean build too: compiling and
// linking it costs about 0.54 G instructions (valgrind --tool=callgrind over the
// rustc that cargo starts for it, CARGO_INCREMENTAL=0), against 0.12 G for an empty
// one. Each generic instantiation, closure and droppable temporary is compile time:
// paths are strings, commands take `&str` arguments only, text is built by pushing
// pieces onto a string (no `format!`), and nothing is ever dropped (build/text.rs).
//
// Units. With one job the engine is one translation unit (engine/all.cpp): the
// headers are parsed once and the common templates compiled once. When
// cargo grants more jobs it is two units compiled in parallel, engine/syntax/ and
// what the derive decides on top of it (engine/derive.cc: format/, model/,
// expand/ and the entry). Each folder is one concern with a unit file of its own
// (engine/*/unit.cc), but two units, not one per concern: each unit parses the
// engine's headers and compiles the same array instantiations again. The engine
// includes no C++ library header but <new> and <initializer_list> (its own text
// and arrays are in engine/syntax/text.hpp and pod_vector.hpp): in instructions
// (callgrind, clang++ -O0) all.cpp compiles in 2.24 G, syntax/unit.cc in 1.26 G
// and derive.cc in 1.21 G, where with <string> and <vector> they took 3.16 G,
// 1.90 G and 2.07 G. Clean builds of faultry-impl, measured with those headers
// (clang++; CPU and wall seconds, medians of 9 interleaved runs):
//
//                  default jobs (15)      -j2
//                    CPU    wall       CPU    wall
//   one unit         3.51   3.03       3.78   3.43
//   two units        4.51   2.59       4.31   2.66
//   four units       6.04   2.55       5.75   3.51   (syntax, model, format, expansion)
//
// Four units cost 1.5 s more CPU than two for the same wall time, and with two
// jobs they are slower than one unit.

#[path = "build/compile.rs"]
mod compile;
#[path = "build/probe.rs"]
mod probe;
#[path = "build/text.rs"]
mod text;
#[path = "build/toolchain.rs"]
mod toolchain;

use std::mem::ManuallyDrop;

use text::var;

/// The whole engine as one unit.
const ONE_UNIT: &str = "engine/all.cpp";
/// The engine in two units, engine/syntax/ and the rest, the longest compile first.
const UNITS: [&str; 2] = ["engine/derive.cc", "engine/syntax/unit.cc"];

fn main() {
    // Instructions for cargo are printed only once everything has worked: on a
    // failure cargo shows this script's output, which must then be the reason alone.
    let mut cargo = ManuallyDrop::new(String::from("cargo:rerun-if-changed=build.rs\n"));
    let out_dir = var("OUT_DIR").unwrap_or("");

    let tools = toolchain::find(&mut cargo);
    let jobs: u32 = var("NUM_JOBS").unwrap_or("").parse().unwrap_or(1);
    let sources: &[&str] = if jobs > 1 { &UNITS } else { &[ONE_UNIT] };
    let compiles = compile::start(out_dir, sources, &tools);
    // The probe runs while the engine compiles.
    let (provide, minor) = probe::rustc(out_dir);
    compile::finish(out_dir, sources, &tools, compiles, &mut cargo);
    compile::archive(out_dir, sources, &tools, &mut cargo);
    compile::watch_inputs(out_dir, sources, &mut cargo);
    probe::report(provide, minor, &mut cargo);
    print!("{}", *cargo);
}
