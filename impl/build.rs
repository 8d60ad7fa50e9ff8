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
// headers are parsed once and the common templates compiled once. With two to
// five jobs it is two units compiled in parallel, engine/syntax/ and what the
// derive decides on top of it (engine/derive.cc: format/, model/, expand/ and the
// entry); with six or more, six: the two halves of engine/syntax/ (tokens.cc,
// parse.cc), each other folder's unit file (engine/*/unit.cc) and the entry. Each
// unit parses the engine's headers again, about 0.15 G instructions. The engine
// includes no C++ library header but <new> and <initializer_list> (its own text
// and arrays are in engine/syntax/text.hpp and pod_vector.hpp). In instructions
// (callgrind, clang++ -O0):
//
//   one unit     all.cpp 1.76 G
//   two units    syntax/unit.cc 1.05 G, derive.cc 0.93 G                 (1.98 G)
//   six units    syntax/parse.cc 0.63 G, syntax/tokens.cc 0.58 G,
//                model/ 0.48 G, format/ 0.43 G, expand/ 0.34 G,
//                entry.cpp 0.22 G                                        (2.68 G)
//
// where with <string> and <vector> all.cpp took 3.16 G, the two units 1.90 G and
// 2.07 G.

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
const TWO_UNITS: [&str; 2] = ["engine/syntax/unit.cc", "engine/derive.cc"];
/// The engine in six units: the two halves of engine/syntax/, each other folder,
/// and the entry; the longest compile first.
const SIX_UNITS: [&str; 6] = [
    "engine/syntax/parse.cc",
    "engine/syntax/tokens.cc",
    "engine/model/unit.cc",
    "engine/format/unit.cc",
    "engine/expand/unit.cc",
    "engine/entry.cpp",
];

fn main() {
    // Instructions for cargo are printed only once everything has worked: on a
    // failure cargo shows this script's output, which must then be the reason alone.
    let mut cargo = ManuallyDrop::new(String::from("cargo:rerun-if-changed=build.rs\n"));
    let out_dir = var("OUT_DIR").unwrap_or("");

    let tools = toolchain::find(&mut cargo);
    let jobs: u32 = var("NUM_JOBS").unwrap_or("").parse().unwrap_or(1);
    let sources: &[&str] = match jobs {
        0 | 1 => &[ONE_UNIT],
        2..=5 => &TWO_UNITS,
        _ => &SIX_UNITS,
    };
    let compiles = compile::start(out_dir, sources, &tools);
    // The probe runs while the engine compiles.
    let (provide, minor) = probe::rustc(out_dir);
    compile::finish(out_dir, sources, &tools, compiles, &mut cargo);
    compile::archive(out_dir, sources, &tools, &mut cargo);
    compile::watch_inputs(out_dir, sources, &mut cargo);
    probe::report(provide, minor, &mut cargo);
    print!("{}", *cargo);
}
