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
// That was with <string> and <vector>. Without any C++ library header (the
// engine as it is now), in instructions (callgrind: the compile of all.cpp with
// the flags below; the run, the C entry over the same 1000 types):
//
//                                    compile            run, 1000 types
//   clang++ 14  -O0                   1.76 G             154 M
//               -O1                  18.5 G               65 M
//   g++ 12      -O0                   4.41 G             154 M
//               -Og                   5.78 G              78 M
//               -O1                  10.6 G               65 M
//
// clang++ compiles the engine in under half of g++'s instructions, so it is
// preferred when CXX is unset. clang has no cheap optimising level (-Og is -O1,
// ten times the compile), so the engine ships at -O0 under clang; g++'s -Og costs
// a third more than its -O0 and runs twice as fast, so g++ gets -Og. A profile
// that optimises build dependencies (OPT_LEVEL) gets the matching level; CXXFLAGS
// come last and win.
// No debug info: -g adds a third to the compile and is no use inside rustc (the
// engine is debugged through its CMake build).
//
// No exceptions (-fno-exceptions: a tenth off the compile, a quarter off the
// object code, the same run time). The engine reports every error as a value, and
// nothing in it throws. Out of memory is the one exception: its arrays abort
// through pod_detail::out_of_memory (syntax/call_heap.cpp), and operator new
// (an error's record) throws std::bad_alloc through frames without unwind tables,
// which ends in std::terminate. Either way out of memory aborts rustc, as rustc's
// own allocator does. The catch-all at the C ABI in entry.cpp is
// compiled only where exceptions are on (the CMake build), and no exception can
// ever cross into the compiler. Code added to the engine must not throw, nor
// call what throws on bad input (`.at()`, `std::stoi` and the like).
//

use std::env;
use std::fs;
use std::mem::ManuallyDrop;
use std::path::Path;

use crate::text::{
    cat, command, fail, has, keep, next_piece, ok, push, push_words, starts, stdout_of, trim, var,
    var_set, Text,
};

/// The end of every message about a missing or unusable compiler.
const HOW_TO_FIX: &str = "the derive's engine needs a C++17 compiler: \
     point HOST_CXX (or CXX, when not cross-compiling) at one, e.g. HOST_CXX=clang++";

/// The same for MSVC.
const HOW_TO_FIX_MSVC: &str = "the derive's engine needs a C++17 compiler: \
     build from a Visual Studio developer prompt (e.g. the x64 Native Tools Command Prompt, \
     or after vcvars64.bat), which puts cl.exe on the PATH, or point HOST_CXX (or CXX) at cl.exe";

/// The host's C++ toolchain.
pub struct Toolchain {
    pub cxx: Tool,
    /// Every flag of a compile but the files.
    pub flags: &'static [Text],
    pub ar: Tool,
    /// The C++ runtime to link, if any.
    pub stdlib: Text,
    /// cl.exe or clang-cl and lib.exe, with their own options.
    pub msvc: bool,
}

/// The toolchain for the host, and the variables that choose it in `cargo`'s
/// rerun triggers.
pub fn find(cargo: &mut String) -> Toolchain {
    let host = var("HOST").unwrap_or("");
    let target = var("TARGET").unwrap_or("");
    let os = var("CARGO_CFG_TARGET_OS").unwrap_or("");
    let msvc = var("CARGO_CFG_TARGET_ENV") == Some("msvc");
    let mut plain = true;
    let cxx = find_compiler(host, os, msvc, &mut plain, cargo);

    let opt_level = var("OPT_LEVEL").unwrap_or("");
    let mut flags = ManuallyDrop::new(Vec::new());
    if msvc {
        msvc_flags(&cxx, target, opt_level, &mut flags);
    } else {
        let opt = match opt_level {
            "1" => "-O1",
            "2" | "3" => "-O2",
            "s" | "z" => "-Os",
            _ if is_gcc(cxx.words) => "-Og",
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
    if let Some((_, value)) = lookup("CXXFLAGS", plain, host, cargo, &mut empty) {
        push_words(value, &mut flags);
    }
    flags.push("-Iengine");

    let ar = match lookup("AR", plain, host, cargo, &mut empty) {
        Some((name, value)) => Tool::new(value, name),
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
    let stdlib = match lookup("CXXSTDLIB", plain, host, cargo, &mut empty) {
        Some((_, value)) => value,
        None if empty || msvc => "",
        None if has(target, "apple") || has(target, "freebsd") || has(target, "openbsd") => "c++",
        None if has(target, "android") => "c++_shared",
        None => "stdc++",
    };
    Toolchain {
        cxx,
        flags: ManuallyDrop::into_inner(flags).leak(),
        ar,
        stdlib,
        msvc,
    }
}

impl Toolchain {
    /// The end of a message about an unusable compiler.
    pub fn how_to_fix(&self) -> &'static str {
        if self.msvc {
            HOW_TO_FIX_MSVC
        } else {
            HOW_TO_FIX
        }
    }
}

/// The flags the `cc` crate gives cl.exe (or clang-cl) for this target, then ours.
fn msvc_flags(cxx: &Tool, target: &str, opt_level: &str, flags: &mut Vec<Text>) {
    let clang_cl = has(compiler_name(cxx.words), "clang");
    let x86_64 = has(target, "x86_64");
    let x86 = !x86_64 && has(target, "86");
    let features = var("CARGO_CFG_TARGET_FEATURE").unwrap_or("");
    let target_flag = if clang_cl && !x86_64 && !x86 {
        cat(&["--target=", target])
    } else {
        ""
    };
    push_flags(
        flags,
        &[
            "-nologo",
            if has(features, "crt-static") {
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
            target_flag,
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
fn push_flags(flags: &mut Vec<Text>, words: &[Text]) {
    for word in words {
        if !word.is_empty() {
            flags.push(word);
        }
    }
}

/// The host's C++ compiler; `plain` is cleared when a plain CXX is for another
/// target, and then the plain CXXFLAGS, AR and CXXSTDLIB do not count either.
fn find_compiler(host: &str, os: &str, msvc: bool, plain: &mut bool, cargo: &mut String) -> Tool {
    let mut empty = false;
    // cl.exe knows no -dumpmachine: with MSVC a plain CXX is taken as it is.
    if let Some((name, value)) = lookup("CXX", msvc, host, cargo, &mut empty) {
        return Tool::new(value, name);
    }
    let value = match var("CXX") {
        Some(value) if !msvc => value,
        _ => return default_compiler(msvc),
    };
    let tool = Tool::new(value, "CXX");
    let machine = trim(stdout_of(command(tool.words, &["-dumpmachine"])).unwrap_or(""));
    if machine.is_empty() || runs_on_host(machine, host, os) {
        return tool;
    }
    *plain = false;
    let fallback = default_compiler(false);
    push(
        cargo,
        &[
            "cargo:warning=CXX=",
            tool.shown(),
            " compiles for ",
            machine,
            ", but this proc macro runs on the host (",
            host,
            "): using ",
            fallback.shown(),
            " instead, and not the plain CXXFLAGS, AR or CXXSTDLIB either \
             (HOST_CXX and the like choose for the host)\n",
        ],
    );
    fallback
}

/// A program and the arguments written before ours (`ccache g++`, `clang++ -m32`).
pub struct Tool {
    pub words: &'static [Text],
    /// Where it came from, for messages: "from HOST_CXX", "found on the PATH".
    pub origin: Text,
}

impl Tool {
    fn new(value: Text, variable: &str) -> Tool {
        // A path with spaces (C:\Program Files\...) names a program; else the value
        // is a command line split at whitespace.
        let mut words = ManuallyDrop::new(Vec::new());
        if Path::new(value).is_file() {
            words.push(value);
        } else {
            push_words(value, &mut words);
        }
        Tool {
            words: ManuallyDrop::into_inner(words).leak(),
            origin: cat(&["from ", variable]),
        }
    }

    pub fn shown(&self) -> Text {
        let mut text = ManuallyDrop::new(String::new());
        for word in self.words {
            let space = if text.is_empty() { "" } else { " " };
            push(&mut text, &[space, word]);
        }
        keep(ManuallyDrop::into_inner(text))
    }
}

/// The first of NAME_<host triple>, the same with underscores, HOST_NAME and (when
/// `plain`) NAME that is set: (variable, value). `empty` is set when one of them is
/// set to the empty string. Cargo watches all four.
fn lookup(
    name: Text,
    plain: bool,
    host: &str,
    cargo: &mut String,
    empty: &mut bool,
) -> Option<(Text, Text)> {
    let mut found = None;
    for i in 0..4 {
        let candidate = match i {
            0 => cat(&[name, "_", host]),
            1 => {
                // The host triple with underscores for its dashes (ASCII).
                let mut underscored = ManuallyDrop::new(String::from(name));
                underscored.push('_');
                let bytes = host.as_bytes();
                let mut from = 0;
                for i in 0..bytes.len() {
                    if bytes[i] == b'-' {
                        push(&mut underscored, &[&host[from..i], "_"]);
                        from = i + 1;
                    }
                }
                underscored.push_str(&host[from..bytes.len()]);
                keep(ManuallyDrop::into_inner(underscored))
            }
            2 => cat(&["HOST_", name]),
            _ => name,
        };
        push(cargo, &["cargo:rerun-if-env-changed=", candidate, "\n"]);
        if found.is_some() || !(plain || i < 3) {
            continue;
        }
        match var_set(candidate) {
            Some("") => *empty = true,
            Some(value) => found = Some((candidate, value)),
            None => {}
        }
    }
    found
}

/// Whether a compiler that reports `machine` (`-dumpmachine`: x86_64-linux-gnu,
/// x86_64-pc-linux-gnu, arm64-apple-darwin23.0.0) builds code for the host, whose
/// cfg values are this proc macro's target's.
fn runs_on_host(machine: &str, host: &str, os: &str) -> bool {
    let m = keep(machine.to_ascii_lowercase());
    let runs = match os {
        "linux" => has(m, "linux") && !has(m, "android"),
        "macos" => has(m, "darwin") || has(m, "macos"),
        "windows" => has(m, "mingw") || has(m, "windows") || has(m, "cygwin"),
        other => has(m, other),
    };
    let musl = var("CARGO_CFG_TARGET_ENV") == Some("musl");
    runs && arch_family(m) == arch_family(host) && has(m, "musl") == musl
}

/// The architecture of a triple (its first part) as rustc and C compilers write
/// it, made comparable.
fn arch_family(triple: &str) -> Text {
    let mut pos = 0;
    let a = keep(
        next_piece(triple, &mut pos, is_dash, false)
            .unwrap_or("")
            .to_ascii_lowercase(),
    );
    let b = a.as_bytes();
    match a {
        "amd64" | "x86_64" => "x86_64",
        "i386" | "i486" | "i586" | "i686" | "x86" => "x86",
        "arm64" | "aarch64" => "aarch64",
        _ if starts(b, 0, b"arm") || starts(b, 0, b"thumb") => "arm",
        _ if starts(b, 0, b"riscv64") => "riscv64",
        _ if starts(b, 0, b"riscv32") => "riscv32",
        _ if starts(b, 0, b"powerpc64") || starts(b, 0, b"ppc64") => "powerpc64",
        // Anything else is compared as written (s390x, loongarch64, ...).
        _ => a,
    }
}

fn is_dash(c: u8) -> bool {
    c == b'-'
}

/// NAME as an executable file in a directory of the PATH.
fn find_on_path(name: &str) -> Option<Text> {
    let file = cat(&[name, env::consts::EXE_SUFFIX]);
    let path = ManuallyDrop::new(env::var_os("PATH")?);
    for candidate in env::split_paths(&*path) {
        let mut candidate = ManuallyDrop::new(candidate);
        candidate.push(file);
        if let Some(meta) = ok(fs::metadata(candidate.as_path())) {
            #[cfg(unix)]
            let executable = {
                use std::os::unix::fs::PermissionsExt;
                meta.permissions().mode() & 0o111 != 0
            };
            #[cfg(not(unix))]
            let executable = true;
            if meta.is_file() && executable {
                return Some(keep(candidate.to_string_lossy().into_owned()));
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
                words: Box::leak(Box::new([path])),
                origin: "found on the PATH",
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

fn default_msvc_archiver() -> Tool {
    match default_tool(&["lib"]) {
        Some(tool) => tool,
        None => fail(&["no archiver found: lib.exe is not on the PATH; \
             build from a Visual Studio developer prompt, or point HOST_AR (or AR) at lib.exe"]),
    }
}

/// The compiler's name, lowercase: the program's, or past a compiler cache its
/// first argument's, with symbolic links followed (Debian's c++ is g++).
fn compiler_name(words: &[Text]) -> Text {
    let words = if words.len() > 2 { &words[0..2] } else { words };
    for word in words {
        let mut path = *word;
        if !has(word, "/") && !has(word, "\\") {
            if let Some(found) = find_on_path(word) {
                path = found;
            }
        }
        if let Some(real) = ok(fs::canonicalize(path)) {
            path = keep(ManuallyDrop::new(real).to_string_lossy().into_owned());
        }
        let name = match Path::new(path).file_name() {
            Some(name) => keep(name.to_string_lossy().to_ascii_lowercase()),
            None => return "",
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
    ""
}

/// Whether the compiler is GCC, by name.
fn is_gcc(words: &[Text]) -> bool {
    let name = compiler_name(words);
    !has(name, "clang") && (has(name, "g++") || has(name, "gcc"))
}
