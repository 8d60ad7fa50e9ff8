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
// Which compiler. A proc macro runs inside rustc, so it is always built for the
// host, and cargo gives this script TARGET == HOST even in a cross build, where a
// plain CXX usually names the target's compiler. So the host's variables come
// first: CXX_<host triple>, the same with underscores, HOST_CXX. A plain CXX is
// taken only when `$CXX -dumpmachine` names the host's architecture and system
// (or does not answer); else clang++, c++ or g++ from the PATH, with one warning.
// CXXFLAGS, AR and CXXSTDLIB are looked up the same way; their plain forms are
// ignored together with a plain CXX meant for another target.
//
// MSVC (a target whose env is msvc): the compiler is the first of those variables
// that is set (cl.exe does not answer -dumpmachine), else cl.exe from the PATH, as
// a Visual Studio developer prompt sets it up (with the INCLUDE and LIB that cl.exe
// and the linker need); the archiver is AR and the like, else lib.exe from the
// PATH. The flags are those the `cc` crate gives cl.exe, then ours: -nologo, -MD
// (-MT when the target feature crt-static is on), -O1 or -O2 for an optimising
// OPT_LEVEL, -Brepro, what the target needs (-arch:IA32 on i586; for clang-cl
// -m64, -m32 -arch:IA32 or --target=), then /std:c++17 /w, and CXXFLAGS last. No
// C++ runtime is named to the linker unless CXXSTDLIB says so: the objects name
// theirs. There are no dependency files, so every engine source is a rerun
// trigger.
//
// Flags, from clean compiles of the whole engine as one unit, and from runs of
// faultry-expand over 1000 generated error types, its lexer and printer built at
// -O2 alike (CPU seconds, medians of 9 and 21 interleaved runs):
//
//                                    compile            run, 1000 types
//   clang++ 14  -O0                   1.43
//               -O0 lean              1.38
//               -O0 lean, no exc.     1.23               0.357
//               -O1 lean, no exc.     5.61               0.080
//   g++ 12      -O0                   2.40
//               -O0 lean, no exc.     2.19               0.380
//               -Og lean, no exc.     2.50               0.120
//               -O1 lean, no exc.     3.92               0.087
//   ("lean": -fno-rtti -fno-asynchronous-unwind-tables)
//
// clang++ compiles the engine in half of g++'s time, so it is preferred when CXX is
// unset. clang has no cheap optimising level (-Og is -O1, 4.5 times the compile),
// so the engine ships at -O0 under clang; g++'s -Og costs a seventh more than its
// -O0 and runs three times faster, so g++ gets -Og. A profile that optimises build
// dependencies (OPT_LEVEL) gets the matching level; CXXFLAGS come last and win.
// No debug info: -g adds a third to the compile and is no use inside rustc (the
// engine is debugged through its CMake build).
//
// No exceptions (-fno-exceptions: a tenth off the compile, a quarter off the
// object code, the same run time). The engine reports every error as a value, and
// nothing in it throws; what the standard library could still throw at it is out
// of memory (std::bad_alloc, or std::length_error past max_size()). Thrown through
// frames without unwind tables, that ends in std::terminate: out of memory aborts
// rustc, as rustc's own allocator does. The catch-all at the C ABI in entry.cpp is
// compiled only where exceptions are on (the CMake build), and no exception can
// ever cross into the compiler. Code added to the engine must not throw, nor
// call what throws on bad input (`.at()`, `std::stoi` and the like).
//
// Units. With one job the engine is one translation unit (engine/all.cpp): the
// standard headers are parsed once and the common templates compiled once. When
// cargo grants more jobs it is two units compiled in parallel, engine/syntax/ and
// what the derive decides on top of it (engine/derive.cc: format/, model/,
// expand/ and the entry). Each folder is one concern with a unit file of its own
// (engine/*/unit.cc), but two units, not one per concern: each unit pays about 0.35 s for <string>, <vector> and the engine's
// headers, and compiles the same vector instantiations again. Clean builds of
// faultry-impl (clang++; CPU and wall seconds, medians of 9 interleaved runs):
//
//                  default jobs (15)      -j2
//                    CPU    wall       CPU    wall
//   one unit         3.51   3.03       3.78   3.43
//   two units        4.51   2.59       4.31   2.66
//   four units       6.04   2.55       5.75   3.51   (syntax, model, format, expansion)
//
// Four units cost 1.5 s more CPU than two for the same wall time, and with two
// jobs they are slower than one unit.

// This script sits on the critical path of every clean build, and each generic
// instantiation, closure and droppable temporary is compile time: the code is
// plain loops over bytes, paths are strings, commands take `&str` arguments only,
// and text is built by pushing pieces onto a string (no `format!`).

use std::env;
use std::fs;
use std::io::{self, Write};
use std::mem::ManuallyDrop;
use std::path::Path;
use std::process::{self, Child, Command, Stdio};

/// The whole engine as one unit.
const ONE_UNIT: &str = "engine/all.cpp";
/// The engine in two units, engine/syntax/ and the rest, the longest compile first.
const UNITS: [&str; 2] = ["engine/derive.cc", "engine/syntax/unit.cc"];

/// The end of every message about a missing or unusable compiler.
const HOW_TO_FIX: &str = "the derive's engine needs a C++17 compiler: \
     point HOST_CXX (or CXX, when not cross-compiling) at one, e.g. HOST_CXX=clang++";
/// The same for MSVC.
const HOW_TO_FIX_MSVC: &str = "the derive's engine needs a C++17 compiler: \
     build from a Visual Studio developer prompt (e.g. the x64 Native Tools Command Prompt, \
     or after vcvars64.bat), which puts cl.exe on the PATH, or point HOST_CXX (or CXX) at cl.exe";

fn main() {
    // Instructions for cargo are printed only once everything has worked: on a
    // failure cargo shows this script's output, which must then be the reason alone.
    let mut cargo = String::from("cargo:rerun-if-changed=build.rs\n");
    let out_dir = var("OUT_DIR").unwrap_or_default();

    // The probe runs while the engine compiles.
    let (provide, minor) = build_engine(&out_dir, &mut cargo);

    // cargo 1.80 knows rustc-check-cfg; older ones warn about the instruction.
    let check_cfg = minor >= 80;
    cargo.push_str("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP\n");
    if check_cfg {
        cargo.push_str("cargo:rustc-check-cfg=cfg(faultry_provide)\n");
    }
    if provide {
        cargo.push_str("cargo:rustc-cfg=faultry_provide\n");
    }
    // For the runtime crate's build script (DEP_FAULTRY_ENGINE_0_1_*), so that both
    // crates agree and the probe runs once; its diagnostic attributes depend on the
    // compiler's version.
    push(
        &mut cargo,
        &[
            if provide {
                "cargo:provide=1\n"
            } else {
                "cargo:provide=0\n"
            },
            if check_cfg {
                "cargo:check_cfg=1\n"
            } else {
                "cargo:check_cfg=0\n"
            },
            "cargo:rustc_minor=",
            &minor.to_string(),
            "\n",
        ],
    );
    print!("{}", cargo);
}

/// Appends the pieces to `text`.
fn push(text: &mut String, pieces: &[&str]) {
    for piece in pieces {
        text.push_str(piece);
    }
}

/// Ends the build with one line of the pieces.
fn fail(pieces: &[&str]) -> ! {
    let mut line = String::new();
    push(&mut line, pieces);
    eprintln!("faultry-impl: {}", line);
    process::exit(1)
}

/// Ends the build with one line: the pieces, the error, then `after`.
fn fail_io(pieces: &[&str], error: io::Error, after: &str) -> ! {
    let mut line = String::new();
    push(&mut line, pieces);
    eprintln!("faultry-impl: {}{}{}", line, error, after);
    process::exit(1)
}

/// A variable's value; unset, empty and non-UTF-8 values count as unset.
fn var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) if !value.is_empty() => Some(value),
        _ => None,
    }
}

/// The program and arguments of `words`, then `args`.
///
/// Commands are never dropped: this process ends soon anyway, and the drop glue
/// of `Command` (its environment map and argument arrays) would be a seventh of
/// this script's compile time.
fn command(words: &[String], args: &[&str]) -> ManuallyDrop<Command> {
    let (program, words) = match words.split_first() {
        Some((program, words)) => (program.as_str(), words),
        None => ("", words),
    };
    let mut cmd = ManuallyDrop::new(Command::new(program));
    for word in words {
        cmd.arg(word.as_str());
    }
    for arg in args {
        cmd.arg(arg);
    }
    cmd
}

/// The command's standard output when it ran and succeeded.
fn stdout_of(mut cmd: ManuallyDrop<Command>) -> Option<String> {
    let output = cmd
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()?;
    if !output.status.success() {
        return None;
    }
    String::from_utf8(output.stdout).ok()
}

// ---- text, without the pattern machinery of `str` ----------------------------

/// Whether `needle` occurs in `text`.
fn has(text: &str, needle: &str) -> bool {
    let (text, needle) = (text.as_bytes(), needle.as_bytes());
    let mut i = 0;
    while i + needle.len() <= text.len() {
        if text[i..i + needle.len()] == *needle {
            return true;
        }
        i += 1;
    }
    false
}

fn starts(text: &[u8], at: usize, prefix: &[u8]) -> bool {
    text.len() >= at && text[at..text.len()].starts_with(prefix)
}

fn is_space(c: u8) -> bool {
    c == b' ' || c == b'\t' || c == b'\n' || c == b'\r' || c == 0x0b || c == 0x0c
}

/// The next piece of `text` from `*pos` to a byte `c` where `end(c)`; moves past
/// that byte. Empty pieces are skipped when `skip_empty`.
fn next_piece<'a>(
    text: &'a str,
    pos: &mut usize,
    end: fn(u8) -> bool,
    skip_empty: bool,
) -> Option<&'a str> {
    let bytes = text.as_bytes();
    loop {
        let start = *pos;
        if start >= bytes.len() {
            return None;
        }
        let mut stop = start;
        while stop < bytes.len() && !end(bytes[stop]) {
            stop += 1;
        }
        *pos = stop + 1;
        if stop > start || !skip_empty {
            return Some(&text[start..stop]);
        }
    }
}

fn is_newline(c: u8) -> bool {
    c == b'\n'
}

/// The lines of `text` from `*pos` on, without their line breaks.
fn next_line<'a>(text: &'a str, pos: &mut usize) -> Option<&'a str> {
    let line = next_piece(text, pos, is_newline, false)?;
    Some(match line.as_bytes().last() {
        Some(b'\r') => &line[0..line.len() - 1],
        _ => line,
    })
}

/// `text` without the whitespace around it.
fn trim(text: &str) -> &str {
    let bytes = text.as_bytes();
    let (mut start, mut end) = (0, bytes.len());
    while start < end && is_space(bytes[start]) {
        start += 1;
    }
    while end > start && is_space(bytes[end - 1]) {
        end -= 1;
    }
    &text[start..end]
}

/// The words of `text` split at whitespace, as make and cc read a command line.
fn push_words(text: &str, words: &mut Vec<String>) {
    let mut pos = 0;
    while let Some(word) = next_piece(text, &mut pos, is_space, true) {
        words.push(word.to_string());
    }
}

/// A decimal number, digits only.
fn number(text: &str) -> Option<u32> {
    let mut value: u32 = 0;
    for &c in text.as_bytes() {
        if !c.is_ascii_digit() {
            return None;
        }
        value = value.checked_mul(10)?.checked_add((c - b'0') as u32)?;
    }
    if text.is_empty() {
        None
    } else {
        Some(value)
    }
}

// ---- the rustc probe ---------------------------------------------------------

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
fn probe_rustc(out_dir: &str) -> (bool, u32) {
    let mut rustc = Vec::new();
    if let Some(wrapper) = var("RUSTC_WRAPPER") {
        rustc.push(wrapper);
    }
    rustc.push(match var("RUSTC") {
        Some(rustc) => rustc,
        None => "rustc".to_string(),
    });
    // "release: 1.95.0", "release: 1.97.0-nightly", "release: 1.96.0-beta.3"
    let mut minor = 0;
    let mut stable = false;
    let version = stdout_of(command(&rustc[rustc.len() - 1..rustc.len()], &["-vV"]));
    let version = version.unwrap_or_default();
    let mut pos = 0;
    while let Some(line) = next_line(&version, &mut pos) {
        if starts(line.as_bytes(), 0, b"release: ") {
            let mut part = "release: ".len();
            next_piece(line, &mut part, is_dot, false);
            minor = number(next_piece(line, &mut part, is_dot, false).unwrap_or("")).unwrap_or(0);
            stable = !has(line, "-");
        }
    }
    if stable && env::var_os("RUSTC_BOOTSTRAP").is_none() {
        return (false, minor);
    }

    let mut source = String::from(out_dir);
    source.push_str("/faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return (false, minor);
    }
    let target = var("TARGET").unwrap_or_default();
    let mut cmd = command(
        &rustc,
        &[
            "--edition=2021",
            "--crate-type=lib",
            "--crate-name=faultry_probe",
            "--emit=metadata",
            "--out-dir",
            out_dir,
            &source,
        ],
    );
    if !target.is_empty() {
        cmd.arg("--target").arg(&target);
    }
    // The user's flags may decide what compiles (e.g. -Zallow-features).
    let flags = var("CARGO_ENCODED_RUSTFLAGS").unwrap_or_default();
    let mut pos = 0;
    while let Some(flag) = next_piece(&flags, &mut pos, is_unit_separator, true) {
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

/// Every engine source but the C++ tests, the CLI and the benchmarks, which the
/// library never includes. Files only: a watched directory would count changes
/// anywhere below it.
fn watch_tree(cargo: &mut String) {
    let mut dirs = Vec::new();
    dirs.push("engine".to_string());
    while let Some(dir) = dirs.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(_) => continue,
        };
        for entry in entries {
            let name = match entry {
                Ok(entry) => entry.file_name(),
                Err(_) => continue,
            };
            let name = name.to_string_lossy();
            let name: &str = &name;
            let mut path = dir.clone();
            push(&mut path, &["/", name]);
            if !Path::new(&path).is_dir() {
                push(cargo, &["cargo:rerun-if-changed=", &path, "\n"]);
            } else if !(dir == "engine" && (name == "tests" || name == "cli" || name == "bench")) {
                dirs.push(path);
            }
        }
    }
}

// ---- the toolchain, and the compiler called ------------------------------------------

/// A program and the arguments written before ours (`ccache g++`, `clang++ -m32`).
struct Tool {
    words: Vec<String>,
    /// Where it came from, for messages: "from HOST_CXX", "found on the PATH".
    origin: String,
}

impl Tool {
    fn new(value: &str, variable: &str) -> Tool {
        // A path with spaces (C:\Program Files\...) names a program; else the value
        // is a command line split at whitespace.
        let mut words = Vec::new();
        if Path::new(value).is_file() {
            words.push(value.to_string());
        } else {
            push_words(value, &mut words);
        }
        let mut origin = String::from("from ");
        origin.push_str(variable);
        Tool { words, origin }
    }

    fn shown(&self) -> String {
        let mut text = String::new();
        for word in &self.words {
            if !text.is_empty() {
                text.push(' ');
            }
            text.push_str(word);
        }
        text
    }
}

/// The first of NAME_<host triple>, the same with underscores, HOST_NAME and (when
/// `plain`) NAME that is set: (variable, value). `empty` is set when one of them is
/// set to the empty string. Cargo watches all four.
fn lookup(
    name: &str,
    plain: bool,
    host: &str,
    cargo: &mut String,
    empty: &mut bool,
) -> Option<(String, String)> {
    let mut found = None;
    for i in 0..4 {
        let mut candidate = String::new();
        match i {
            0 => push(&mut candidate, &[name, "_", host]),
            1 => {
                let mut underscored = host.as_bytes().to_vec();
                for c in &mut underscored {
                    if *c == b'-' {
                        *c = b'_';
                    }
                }
                push(
                    &mut candidate,
                    &[name, "_", &String::from_utf8_lossy(&underscored)],
                );
            }
            2 => push(&mut candidate, &["HOST_", name]),
            _ => candidate.push_str(name),
        }
        push(cargo, &["cargo:rerun-if-env-changed=", &candidate, "\n"]);
        if found.is_some() || !(plain || i < 3) {
            continue;
        }
        if let Some(value) = env::var_os(&candidate) {
            if value.is_empty() {
                *empty = true;
            } else if let Ok(value) = value.into_string() {
                found = Some((candidate, value));
            }
        }
    }
    found
}

fn is_dash(c: u8) -> bool {
    c == b'-'
}

/// Whether a compiler that reports `machine` (`-dumpmachine`: x86_64-linux-gnu,
/// x86_64-pc-linux-gnu, arm64-apple-darwin23.0.0) builds code for the host, whose
/// cfg values are this proc macro's target's.
fn runs_on_host(machine: &str, host: &str, os: &str) -> bool {
    let m = machine.to_ascii_lowercase();
    let runs = match os {
        "linux" => has(&m, "linux") && !has(&m, "android"),
        "macos" => has(&m, "darwin") || has(&m, "macos"),
        "windows" => has(&m, "mingw") || has(&m, "windows") || has(&m, "cygwin"),
        other => has(&m, other),
    };
    let musl = var("CARGO_CFG_TARGET_ENV").unwrap_or_default() == "musl";
    runs && arch_family(&m) == arch_family(host) && has(&m, "musl") == musl
}

/// The architecture of a triple (its first part) as rustc and C compilers write
/// it, made comparable.
fn arch_family(triple: &str) -> String {
    let mut pos = 0;
    let a = next_piece(triple, &mut pos, is_dash, false)
        .unwrap_or("")
        .to_ascii_lowercase();
    let b = a.as_bytes();
    let family = match a.as_str() {
        "amd64" | "x86_64" => "x86_64",
        "i386" | "i486" | "i586" | "i686" | "x86" => "x86",
        "arm64" | "aarch64" => "aarch64",
        _ if starts(b, 0, b"arm") || starts(b, 0, b"thumb") => "arm",
        _ if starts(b, 0, b"riscv64") => "riscv64",
        _ if starts(b, 0, b"riscv32") => "riscv32",
        _ if starts(b, 0, b"powerpc64") || starts(b, 0, b"ppc64") => "powerpc64",
        // Anything else is compared as written (s390x, loongarch64, ...).
        _ => return a,
    };
    family.to_string()
}

/// NAME as an executable file in a directory of the PATH.
fn find_on_path(name: &str) -> Option<String> {
    let mut file = String::from(name);
    file.push_str(env::consts::EXE_SUFFIX);
    for mut candidate in env::split_paths(&env::var_os("PATH")?) {
        candidate.push(&file);
        if let Ok(meta) = fs::metadata(&candidate) {
            #[cfg(unix)]
            let executable = {
                use std::os::unix::fs::PermissionsExt;
                meta.permissions().mode() & 0o111 != 0
            };
            #[cfg(not(unix))]
            let executable = true;
            if meta.is_file() && executable {
                return Some(candidate.to_string_lossy().into_owned());
            }
        }
    }
    None
}

/// The first of `names` on the PATH.
fn default_tool(names: &[&str]) -> Option<Tool> {
    for name in names {
        if let Some(path) = find_on_path(name) {
            return Some(Tool {
                words: vec![path],
                origin: "found on the PATH".to_string(),
            });
        }
    }
    None
}

fn default_compiler(msvc: bool) -> Tool {
    let found = if msvc {
        default_tool(&["cl"])
    } else {
        default_tool(&["clang++", "c++", "g++"])
    };
    match found {
        Some(tool) => tool,
        None if msvc => fail(&[
            "no C++ compiler found: cl.exe is not on the PATH; ",
            HOW_TO_FIX_MSVC,
        ]),
        None => fail(&[
            "no C++ compiler found: none of clang++, c++ and g++ is on the PATH; ",
            HOW_TO_FIX,
        ]),
    }
}

/// The compiler's name, lowercase: the program's, or past a compiler cache its
/// first argument's, with symbolic links followed (Debian's c++ is g++).
fn compiler_name(words: &[String]) -> String {
    let words = if words.len() > 2 { &words[0..2] } else { words };
    for word in words {
        let mut path = word.clone();
        if !has(word, "/") && !has(word, "\\") {
            if let Some(found) = find_on_path(word) {
                path = found;
            }
        }
        if let Ok(real) = fs::canonicalize(&path) {
            path = real.to_string_lossy().into_owned();
        }
        let name = match Path::new(&path).file_name() {
            Some(name) => name.to_string_lossy().to_ascii_lowercase(),
            None => return String::new(),
        };
        let n = name.as_bytes();
        let cache = starts(n, 0, b"ccache")
            || starts(n, 0, b"sccache")
            || starts(n, 0, b"distcc")
            || starts(n, 0, b"icecc")
            || starts(n, 0, b"cachepot");
        if !cache {
            return name;
        }
    }
    String::new()
}

/// Whether the compiler is GCC, by name.
fn is_gcc(words: &[String]) -> bool {
    let name = compiler_name(words);
    !has(&name, "clang") && (has(&name, "g++") || has(&name, "gcc"))
}

/// OUT_DIR/engine/NAME.EXT for the unit engine/NAME.cc (folders joined with `_`):
/// its object, dependency file and messages.
fn unit_file(out_dir: &str, source: &str, ext: &str) -> String {
    let mut path = String::from(out_dir);
    path.push_str("/engine/");
    // The names are ASCII.
    let name = source.as_bytes();
    let (mut start, mut i) = ("engine/".len(), "engine/".len());
    while i < name.len() && name[i] != b'.' {
        if name[i] == b'/' {
            push(&mut path, &[&source[start..i], "_"]);
            start = i + 1;
        }
        i += 1;
    }
    path.push_str(&source[start..i]);
    path.push_str(ext);
    path
}

/// Finds the toolchain, starts the compiles (one unit with one job, two when cargo
/// grants more), runs the rustc probe meanwhile, archives the objects and tells
/// cargo how to link them and when to build them again. Returns the probe's answer.
fn build_engine(out_dir: &str, cargo: &mut String) -> (bool, u32) {
    let tools = find_toolchain(cargo);
    let jobs = number(&var("NUM_JOBS").unwrap_or_default()).unwrap_or(1);
    let sources: &[&str] = if jobs > 1 { &UNITS } else { &[ONE_UNIT] };
    let compiles = start_compiles(out_dir, sources, &tools);
    let probe = probe_rustc(out_dir);
    finish_compiles(out_dir, sources, &tools, compiles, cargo);
    archive(out_dir, sources, &tools);

    push(
        cargo,
        &[
            "cargo:rustc-link-search=native=",
            out_dir,
            "\ncargo:rustc-link-lib=static=faultry_engine\n",
        ],
    );
    if !tools.stdlib.is_empty() {
        push(cargo, &["cargo:rustc-link-lib=", &tools.stdlib, "\n"]);
    }
    watch_inputs(out_dir, sources, cargo);
    probe
}

/// The host's C++ toolchain.
struct Toolchain {
    cxx: Tool,
    /// Every flag of a compile but the files.
    flags: Vec<String>,
    ar: Tool,
    /// The C++ runtime to link, if any.
    stdlib: String,
    /// cl.exe or clang-cl and lib.exe, with their own options.
    msvc: bool,
}

fn find_toolchain(cargo: &mut String) -> Toolchain {
    let host = var("HOST").unwrap_or_default();
    let target = var("TARGET").unwrap_or_default();
    let os = var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let msvc = var("CARGO_CFG_TARGET_ENV").as_deref() == Some("msvc");
    let mut plain = true;
    let cxx = find_compiler(&host, &os, msvc, &mut plain, cargo);

    let opt_level = var("OPT_LEVEL").unwrap_or_default();
    let mut flags = Vec::new();
    if msvc {
        msvc_flags(&cxx, &target, &opt_level, &mut flags);
    } else {
        let opt = match opt_level.as_str() {
            "1" => "-O1",
            "2" | "3" => "-O2",
            "s" | "z" => "-Os",
            _ if is_gcc(&cxx.words) => "-Og",
            _ => "-O0",
        };
        push_flags(
            &mut flags,
            &[
                "-std=c++17",
                opt,
                "-fno-exceptions",
                "-fno-rtti",
                "-fno-asynchronous-unwind-tables",
                "-fvisibility=hidden",
                "-w",
                if os == "windows" { "" } else { "-fPIC" },
            ],
        );
    }
    // CXXFLAGS come last and win.
    let mut empty = false;
    if let Some((_, value)) = lookup("CXXFLAGS", plain, &host, cargo, &mut empty) {
        push_words(&value, &mut flags);
    }
    flags.push(String::from("-Iengine"));

    let ar = match lookup("AR", plain, &host, cargo, &mut empty) {
        Some((name, value)) => Tool::new(&value, &name),
        None if msvc => default_msvc_archiver(),
        None => match default_tool(&["ar", "llvm-ar"]) {
            Some(tool) => tool,
            None => fail(
                &["no archiver found: neither ar nor llvm-ar is on the PATH; \
                 point HOST_AR (or AR) at one"],
            ),
        },
    };
    // Set but empty: no C++ runtime. Else as cc links it: none for MSVC, whose
    // objects name their runtime, libc++ on Apple systems and the BSDs that use
    // clang.
    empty = false;
    let stdlib = match lookup("CXXSTDLIB", plain, &host, cargo, &mut empty) {
        Some((_, value)) => value,
        None if empty || msvc => String::new(),
        None => String::from(
            if has(&target, "apple") || has(&target, "freebsd") || has(&target, "openbsd") {
                "c++"
            } else if has(&target, "android") {
                "c++_shared"
            } else {
                "stdc++"
            },
        ),
    };
    Toolchain {
        cxx,
        flags,
        ar,
        stdlib,
        msvc,
    }
}

/// The flags the `cc` crate gives cl.exe (or clang-cl) for this target, then ours.
fn msvc_flags(cxx: &Tool, target: &str, opt_level: &str, flags: &mut Vec<String>) {
    let clang_cl = has(&compiler_name(&cxx.words), "clang");
    let x86_64 = has(target, "x86_64");
    let x86 = !x86_64 && has(target, "86");
    let features = var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
    let mut target_flag = String::new();
    if clang_cl && !x86_64 && !x86 {
        push(&mut target_flag, &["--target=", target]);
    }
    push_flags(
        flags,
        &[
            "-nologo",
            if has(&features, "crt-static") {
                "-MT"
            } else {
                "-MD"
            },
            match opt_level {
                "1" | "s" | "z" => "-O1",
                "2" | "3" => "-O2",
                _ => "",
            },
            "-Brepro",
            if clang_cl && x86_64 { "-m64" } else { "" },
            if clang_cl && x86 { "-m32" } else { "" },
            if (clang_cl && x86) || (!clang_cl && has(target, "i586")) {
                "-arch:IA32"
            } else {
                ""
            },
            &target_flag,
            if !clang_cl && (has(target, "arm") || has(target, "thumb")) {
                "-D_ARM_WINAPI_PARTITION_DESKTOP_SDK_AVAILABLE=1"
            } else {
                ""
            },
            "/std:c++17",
            "/w",
        ],
    );
}

/// Appends the flags that are not empty.
fn push_flags(flags: &mut Vec<String>, words: &[&str]) {
    for word in words {
        if !word.is_empty() {
            flags.push(String::from(*word));
        }
    }
}

fn default_msvc_archiver() -> Tool {
    match default_tool(&["lib"]) {
        Some(tool) => tool,
        None => fail(&["no archiver found: lib.exe is not on the PATH; \
             build from a Visual Studio developer prompt, or point HOST_AR (or AR) at lib.exe"]),
    }
}

/// The host's C++ compiler; `plain` is cleared when a plain CXX is for another
/// target, and then the plain CXXFLAGS, AR and CXXSTDLIB do not count either.
fn find_compiler(host: &str, os: &str, msvc: bool, plain: &mut bool, cargo: &mut String) -> Tool {
    let mut empty = false;
    // cl.exe knows no -dumpmachine: with MSVC a plain CXX is taken as it is.
    if let Some((name, value)) = lookup("CXX", msvc, host, cargo, &mut empty) {
        return Tool::new(&value, &name);
    }
    let value = match var("CXX") {
        Some(value) if !msvc => value,
        _ => return default_compiler(msvc),
    };
    let tool = Tool::new(&value, "CXX");
    let machine = stdout_of(command(&tool.words, &["-dumpmachine"])).unwrap_or_default();
    let machine = trim(&machine);
    if machine.is_empty() || runs_on_host(machine, host, os) {
        return tool;
    }
    *plain = false;
    let fallback = default_compiler(false);
    push(
        cargo,
        &[
            "cargo:warning=CXX=",
            &tool.shown(),
            " compiles for ",
            machine,
            ", but this proc macro runs on the host (",
            host,
            "): using ",
            &fallback.shown(),
            " instead, and not the plain CXXFLAGS, AR or CXXSTDLIB either \
             (HOST_CXX and the like choose for the host)\n",
        ],
    );
    fallback
}

/// Starts one compile per source, all at once: there are never more sources
/// than jobs.
fn start_compiles(out_dir: &str, sources: &[&str], tools: &Toolchain) -> Vec<Child> {
    let mut dir = String::from(out_dir);
    dir.push_str("/engine");
    if let Err(err) = fs::create_dir_all(&dir) {
        fail_io(&["cannot create ", &dir, ": "], err, "");
    }
    let mut compiles = Vec::new();
    for source in sources {
        let log = unit_file(out_dir, source, ".log");
        let log = match fs::File::create(&log) {
            Ok(file) => file,
            Err(err) => fail_io(&["cannot create ", &log, ": "], err, ""),
        };
        let depfile = unit_file(out_dir, source, ".d");
        let object = unit_file(out_dir, source, ".o");
        let mut cmd = command(&tools.cxx.words, &[]);
        for flag in &tools.flags {
            cmd.arg(flag.as_str());
        }
        // cl.exe writes its messages to the standard output.
        let mut messages = Stdio::null();
        if tools.msvc {
            let mut output = String::from("-Fo");
            output.push_str(&object);
            cmd.arg(output.as_str()).arg("-c").arg(*source);
            if let Ok(file) = log.try_clone() {
                messages = Stdio::from(file);
            }
        } else {
            for arg in &["-MMD", "-MF", &depfile, "-c", source, "-o", &object] {
                cmd.arg(arg);
            }
        }
        cmd.stdin(Stdio::null()).stdout(messages).stderr(log);
        match cmd.spawn() {
            Ok(child) => compiles.push(child),
            Err(err) => {
                for child in &mut compiles {
                    let _ = child.kill();
                }
                let shown = tools.cxx.shown();
                let mut after = String::from("; ");
                after.push_str(how_to_fix(tools));
                fail_io(
                    &[
                        "cannot run the C++ compiler `",
                        &shown,
                        "` (",
                        &tools.cxx.origin,
                        "): ",
                    ],
                    err,
                    &after,
                )
            }
        }
    }
    compiles
}

fn how_to_fix(tools: &Toolchain) -> &'static str {
    if tools.msvc {
        HOW_TO_FIX_MSVC
    } else {
        HOW_TO_FIX
    }
}

/// Waits for the compiles in start order (the longest first); passes the
/// compiler's messages on as warnings, or stops the build with them. Not those of
/// cl.exe, as with cc: under /w it only names each file it compiles.
fn finish_compiles(
    out_dir: &str,
    sources: &[&str],
    tools: &Toolchain,
    mut compiles: Vec<Child>,
    cargo: &mut String,
) {
    let mut failed = String::new();
    for i in 0..sources.len() {
        let ok = match compiles[i].wait() {
            Ok(status) => status.success(),
            Err(_) => false,
        };
        let messages =
            fs::read_to_string(unit_file(out_dir, sources[i], ".log")).unwrap_or_default();
        if ok && !tools.msvc {
            let mut pos = 0;
            while let Some(line) = next_line(&messages, &mut pos) {
                if !trim(line).is_empty() {
                    push(cargo, &["cargo:warning=", line, "\n"]);
                }
            }
        } else if !ok {
            eprint!("{}", messages);
            let comma = if failed.is_empty() { "" } else { ", " };
            push(&mut failed, &[comma, sources[i]]);
        }
    }
    if !failed.is_empty() {
        fail(&[
            "the C++ compiler `",
            &tools.cxx.shown(),
            "` (",
            &tools.cxx.origin,
            ") failed on ",
            &failed,
            " (its messages are above); ",
            how_to_fix(tools),
        ]);
    }
}

/// The library of the objects: OUT_DIR/libfaultry_engine.a, or
/// OUT_DIR/faultry_engine.lib with MSVC.
fn archive(out_dir: &str, sources: &[&str], tools: &Toolchain) {
    let ar = &tools.ar;
    let mut library = String::from(out_dir);
    let mut cmd = if tools.msvc {
        library.push_str("/faultry_engine.lib");
        let mut output = String::from("-out:");
        output.push_str(&library);
        command(&ar.words, &[&output, "-nologo"])
    } else {
        library.push_str("/libfaultry_engine.a");
        command(&ar.words, &["crs", &library])
    };
    let _ = fs::remove_file(&library);
    for source in sources {
        cmd.arg(unit_file(out_dir, source, ".o").as_str());
    }
    let output = match cmd.stdin(Stdio::null()).output() {
        Ok(output) => output,
        Err(err) => fail_io(
            &[
                "cannot run the archiver `",
                &ar.shown(),
                "` (",
                &ar.origin,
                "): ",
            ],
            err,
            "; point HOST_AR (or AR) at one",
        ),
    };
    if !output.status.success() {
        // lib.exe writes its messages to the standard output.
        let mut stderr = io::stderr();
        let _ = stderr.write_all(&output.stdout);
        let _ = stderr.write_all(&output.stderr);
        fail(&[
            "the archiver `",
            &ar.shown(),
            "` (",
            &ar.origin,
            ") failed (its messages are above)",
        ]);
    }
}

/// Exactly the files the compiler read (the unit and every header it reached with
/// quotes), from its dependency files: `object: a b \` lines, spaces in names
/// escaped.
fn watch_inputs(out_dir: &str, sources: &[&str], cargo: &mut String) {
    let start = cargo.len();
    for source in sources {
        let text = fs::read_to_string(unit_file(out_dir, source, ".d")).unwrap_or_default();
        let text = text.as_bytes();
        // The inputs follow the first ": "; a backslash before a line break
        // continues the line, before a space escapes it.
        let mut i = 0;
        while i < text.len() && !starts(text, i, b": ") && !starts(text, i, b":\\\n") {
            i += 1;
        }
        i += 1;
        let mut word = Vec::new();
        while i <= text.len() {
            let c = if i < text.len() { text[i] } else { b' ' };
            i += 1;
            if c == b'\\' && starts(text, i, b" ") {
                word.push(b' ');
                i += 1;
                continue;
            }
            if c == b'\\' && (starts(text, i, b"\n") || starts(text, i, b"\r\n")) {
                continue; // the line break is a space below
            }
            if !is_space(c) {
                word.push(c);
                continue;
            }
            if word.is_empty() {
                continue;
            }
            let mut line = String::from("cargo:rerun-if-changed=");
            line.push_str(&String::from_utf8_lossy(&word));
            line.push('\n');
            word.clear();
            if !has(&cargo[start..cargo.len()], &line) {
                cargo.push_str(&line);
            }
        }
    }
    if cargo.len() == start {
        // A compiler that wrote no dependency file.
        watch_tree(cargo);
    }
}
