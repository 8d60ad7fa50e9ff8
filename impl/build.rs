// Builds the C++ engine into a static library linked into this proc-macro, and
// finds out, once for this crate and the runtime crate, whether the compiler offers
// `std::error::Request` (nightly's error_generic_member_access): only then does the
// derive emit `provide` methods, since they name that type.
//
// The C++ compiler is called directly: building the `cc` crate first would sit on
// the critical path of every clean build. MSVC is the exception; there `cc` drives
// cl.exe (a build-dependency for that toolchain alone).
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

#![cfg_attr(target_env = "msvc", allow(dead_code))]

// The code is plain loops over strings and paths: this script sits on the
// critical path of a clean build, and every generic instantiation is compile time.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};

/// The whole engine as one unit.
const ONE_UNIT: &str = "engine/all.cpp";
/// The engine in two units, engine/syntax/ and the rest, the longest compile first.
const UNITS: [&str; 2] = ["engine/derive.cc", "engine/syntax/unit.cc"];

/// The end of every message about a missing or unusable compiler.
const HOW_TO_FIX: &str = "the derive's engine needs a C++17 compiler: \
     point HOST_CXX (or CXX, when not cross-compiling) at one, e.g. HOST_CXX=clang++";

fn main() {
    // Instructions for cargo are printed only once everything has worked: on a
    // failure cargo shows this script's output, which must then be the reason alone.
    let mut cargo = String::from("cargo:rerun-if-changed=build.rs\n");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_default());

    let engine = Engine::start(&out_dir, &mut cargo);
    // The probe runs while the engine compiles.
    let (provide, check_cfg, minor) = probe_rustc(&out_dir);
    engine.finish(&out_dir, &mut cargo);

    cargo.push_str("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP\n");
    if check_cfg {
        cargo.push_str("cargo:rustc-check-cfg=cfg(faultry_provide)\n");
    }
    if provide {
        cargo.push_str("cargo:rustc-cfg=faultry_provide\n");
    }
    // For the runtime crate's build script (DEP_FAULTRY_ENGINE_0_1_*), so that
    // both crates agree and the probe runs once.
    cargo.push_str(if provide {
        "cargo:provide=1\n"
    } else {
        "cargo:provide=0\n"
    });
    cargo.push_str(if check_cfg {
        "cargo:check_cfg=1\n"
    } else {
        "cargo:check_cfg=0\n"
    });
    // The runtime crate's diagnostic attributes depend on the compiler's version.
    cargo.push_str(&format!("cargo:rustc_minor={}\n", minor));
    print!("{}", cargo);
}

fn fail(message: &str) -> ! {
    eprintln!("faultry-impl: {}", message);
    process::exit(1)
}

/// A variable's value; unset, empty and non-UTF-8 values count as unset.
fn var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) if !value.is_empty() => Some(value),
        _ => None,
    }
}

/// The command's standard output when it ran and succeeded.
fn stdout_of(mut cmd: Command) -> Option<String> {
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

/// (generated code may implement `provide`, cargo understands `rustc-check-cfg`,
/// the compiler's minor version).
///
/// `rustc -vV` first: a stable compiler cannot have the feature (unless
/// RUSTC_BOOTSTRAP says otherwise), and the version answers the second question
/// (cargo 1.80; older ones warn about the instruction). The probe compile itself
/// runs only where the feature may exist. Never fails the build: a compiler that
/// cannot be run just means "not supported".
fn probe_rustc(out_dir: &Path) -> (bool, bool, u32) {
    let rustc = var("RUSTC").unwrap_or_else(|| "rustc".to_string());
    let mut cmd = Command::new(&rustc);
    cmd.arg("-vV");
    // "release: 1.95.0", "release: 1.97.0-nightly", "release: 1.96.0-beta.3"
    let mut minor = 0;
    let mut stable = false;
    for line in stdout_of(cmd).unwrap_or_default().lines() {
        if let Some(release) = line.strip_prefix("release: ") {
            minor = release
                .split('.')
                .nth(1)
                .and_then(|m| m.parse().ok())
                .unwrap_or(0);
            stable = !release.contains('-');
        }
    }
    let may_have_feature = !stable || env::var_os("RUSTC_BOOTSTRAP").is_some();
    (
        may_have_feature && compiles_probe(&rustc, out_dir),
        minor >= 80,
        minor,
    )
}

fn compiles_probe(rustc: &str, out_dir: &Path) -> bool {
    let source = out_dir.join("faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let mut cmd = match var("RUSTC_WRAPPER") {
        Some(wrapper) => {
            let mut cmd = Command::new(wrapper);
            cmd.arg(rustc);
            cmd
        }
        None => Command::new(rustc),
    };
    for arg in [
        "--edition=2021",
        "--crate-type=lib",
        "--crate-name=faultry_probe",
        "--emit=metadata",
    ] {
        cmd.arg(arg);
    }
    cmd.arg("--out-dir").arg(out_dir).arg(&source);
    if let Some(target) = var("TARGET") {
        cmd.arg("--target").arg(target);
    }
    // The user's flags may decide what compiles (e.g. -Zallow-features).
    for flag in var("CARGO_ENCODED_RUSTFLAGS")
        .unwrap_or_default()
        .split('\x1f')
    {
        if !flag.is_empty() {
            cmd.arg(flag);
        }
    }
    stdout_of(cmd).is_some()
}

// ---- the engine with MSVC: through cc -------------------------------------------

#[cfg(target_env = "msvc")]
struct Engine;

#[cfg(target_env = "msvc")]
impl Engine {
    fn start(_out_dir: &Path, cargo: &mut String) -> Engine {
        // cc prints its own instructions as it goes.
        cc::Build::new()
            .cpp(true)
            .file(ONE_UNIT)
            .include("engine")
            .warnings(false)
            .debug(false)
            .flag("/std:c++17")
            .flag("/w")
            .compile("faultry_engine");
        watch_tree(Path::new("engine"), cargo);
        Engine
    }

    fn finish(self, _out_dir: &Path, _cargo: &mut String) {}
}

/// Every engine source but the C++ tests, the CLI and the benchmarks, which the
/// library never includes. Files only: a watched directory would count changes
/// anywhere below it.
fn watch_tree(root: &Path, cargo: &mut String) {
    let mut dirs = vec![root.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(_) => continue,
        };
        for entry in entries.flatten() {
            let path = entry.path();
            let name = entry.file_name();
            if !path.is_dir() {
                cargo.push_str(&format!("cargo:rerun-if-changed={}\n", path.display()));
            } else if !(dir == root && (name == "tests" || name == "cli" || name == "bench")) {
                dirs.push(path);
            }
        }
    }
}

// ---- the engine elsewhere: the compiler called directly ----------------------------

/// A program with the arguments written before ours (`ccache g++`, `clang++ -m32`).
struct Tool {
    program: String,
    args: Vec<String>,
    /// Where it came from, for messages: "from HOST_CXX", "found on the PATH".
    origin: String,
}

impl Tool {
    fn parse(value: &str, origin: String) -> Tool {
        // A path with spaces (C:\Program Files\...) names a program; else the value
        // is a command line split at whitespace, as make and cc read it.
        let mut words = Vec::new();
        if Path::new(value).is_file() {
            words.push(value.to_string());
        } else {
            for word in value.split_whitespace() {
                words.push(word.to_string());
            }
        }
        let program = if words.is_empty() {
            String::new()
        } else {
            words.remove(0)
        };
        Tool {
            program,
            args: words,
            origin,
        }
    }

    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.program);
        for arg in &self.args {
            cmd.arg(arg);
        }
        cmd
    }

    fn shown(&self) -> String {
        let mut text = self.program.clone();
        for arg in &self.args {
            text.push(' ');
            text.push_str(arg);
        }
        text
    }
}

/// What identifies the host in variable names and in compiler triples.
struct Host {
    triple: String,
    arch: String,
    /// A proc macro's target is the host: these are the target's cfg values.
    os: String,
    env: String,
}

impl Host {
    fn from_env() -> Host {
        let triple = var("HOST").unwrap_or_default();
        Host {
            arch: arch_family(triple.split('-').next().unwrap_or("")),
            os: var("CARGO_CFG_TARGET_OS").unwrap_or_default(),
            env: var("CARGO_CFG_TARGET_ENV").unwrap_or_default(),
            triple,
        }
    }

    /// NAME_<host triple>, the same with underscores, HOST_NAME and NAME.
    fn names(&self, name: &str) -> [String; 4] {
        [
            format!("{}_{}", name, self.triple),
            format!("{}_{}", name, self.triple.replace('-', "_")),
            format!("HOST_{}", name),
            name.to_string(),
        ]
    }

    /// The first of the host's forms of NAME and (when `plain`) NAME that is set:
    /// (variable, value).
    fn lookup(&self, name: &str, plain: bool, cargo: &mut String) -> Option<(String, String)> {
        let mut found = None;
        for (i, candidate) in self.names(name).iter().enumerate() {
            cargo.push_str(&format!("cargo:rerun-if-env-changed={}\n", candidate));
            if found.is_none() && (plain || i < 3) {
                if let Some(value) = var(candidate) {
                    found = Some((candidate.clone(), value));
                }
            }
        }
        found
    }

    /// Whether one of the forms of NAME is set to the empty string.
    fn set_empty(&self, name: &str, plain: bool) -> bool {
        let names = self.names(name);
        let count = if plain { 4 } else { 3 };
        names[..count]
            .iter()
            .any(|n| env::var_os(n).map_or(false, |v| v.is_empty()))
    }

    /// Whether a compiler that reports `machine` (`-dumpmachine`: x86_64-linux-gnu,
    /// x86_64-pc-linux-gnu, arm64-apple-darwin23.0.0) builds code for this host.
    fn runs(&self, machine: &str) -> bool {
        let m = machine.to_ascii_lowercase();
        let os = match self.os.as_str() {
            "linux" => m.contains("linux") && !m.contains("android"),
            "macos" => m.contains("darwin") || m.contains("macos"),
            "windows" => m.contains("mingw") || m.contains("windows") || m.contains("cygwin"),
            other => m.contains(other),
        };
        let arch = arch_family(m.split('-').next().unwrap_or(""));
        os && arch == self.arch && m.contains("musl") == (self.env == "musl")
    }
}

/// Architecture names as rustc and C compilers write them, made comparable.
fn arch_family(arch: &str) -> String {
    let a = arch.to_ascii_lowercase();
    let family = match a.as_str() {
        "amd64" | "x86_64" => "x86_64",
        "i386" | "i486" | "i586" | "i686" | "x86" => "x86",
        "arm64" | "aarch64" => "aarch64",
        _ if a.starts_with("arm") || a.starts_with("thumb") => "arm",
        _ if a.starts_with("riscv64") => "riscv64",
        _ if a.starts_with("riscv32") => "riscv32",
        _ if a.starts_with("powerpc64") || a.starts_with("ppc64") => "powerpc64",
        // Anything else is compared as written (s390x, loongarch64, ...).
        _ => return a,
    };
    family.to_string()
}

/// NAME as an executable file in a directory of the PATH.
fn find_on_path(name: &str) -> Option<PathBuf> {
    let file = format!("{}{}", name, env::consts::EXE_SUFFIX);
    for dir in env::split_paths(&env::var_os("PATH")?) {
        let candidate = dir.join(&file);
        if is_executable(&candidate) {
            return Some(candidate);
        }
    }
    None
}

fn is_executable(path: &Path) -> bool {
    let meta = match fs::metadata(path) {
        Ok(meta) if meta.is_file() => meta,
        _ => return false,
    };
    #[cfg(unix)]
    {
        use std::os::unix::fs::PermissionsExt;
        meta.permissions().mode() & 0o111 != 0
    }
    #[cfg(not(unix))]
    {
        let _ = meta;
        true
    }
}

/// The first of `names` on the PATH.
fn default_tool(names: &[&str]) -> Option<Tool> {
    for name in names {
        if let Some(path) = find_on_path(name) {
            return Some(Tool {
                program: path.to_string_lossy().into_owned(),
                args: Vec::new(),
                origin: "found on the PATH".to_string(),
            });
        }
    }
    None
}

fn default_compiler() -> Tool {
    match default_tool(&["clang++", "c++", "g++"]) {
        Some(tool) => tool,
        None => fail(&format!(
            "no C++ compiler found: none of clang++, c++ and g++ is on the PATH; {}",
            HOW_TO_FIX
        )),
    }
}

/// Whether the compiler is GCC, by name: the program, or past a compiler cache
/// its first argument, with symbolic links followed (Debian's c++ is g++).
fn is_gcc(tool: &Tool) -> bool {
    let mut words = vec![&tool.program];
    words.extend(tool.args.first());
    for word in words {
        let mut path = PathBuf::from(word);
        if !word.contains('/') && !word.contains('\\') {
            path = find_on_path(word).unwrap_or(path);
        }
        let path = fs::canonicalize(&path).unwrap_or(path);
        let name = match path.file_name() {
            Some(name) => name.to_string_lossy().to_ascii_lowercase(),
            None => return false,
        };
        let cache = ["ccache", "sccache", "distcc", "icecc", "cachepot"];
        if !cache.iter().any(|c| name.starts_with(c)) {
            return !name.contains("clang") && (name.contains("g++") || name.contains("gcc"));
        }
    }
    false
}

struct Toolchain {
    cxx: Tool,
    flags: Vec<String>,
    ar: Tool,
    /// The C++ runtime to link, if any.
    stdlib: Option<String>,
}

impl Toolchain {
    fn find(host: &Host, cargo: &mut String) -> Toolchain {
        let mut plain = true;
        let cxx = match (host.lookup("CXX", false, cargo), var("CXX")) {
            (Some((name, value)), _) => Tool::parse(&value, format!("from {}", name)),
            (None, Some(value)) => {
                let tool = Tool::parse(&value, "from CXX".to_string());
                let mut cmd = tool.command();
                cmd.arg("-dumpmachine");
                let machine = stdout_of(cmd).unwrap_or_default();
                let machine = machine.trim();
                if machine.is_empty() || host.runs(machine) {
                    tool
                } else {
                    plain = false;
                    let fallback = default_compiler();
                    cargo.push_str(&format!(
                        "cargo:warning=CXX={} compiles for {}, but this proc macro runs on \
                         the host ({}): using {} instead, and not the plain CXXFLAGS, AR or \
                         CXXSTDLIB either (HOST_CXX and the like choose for the host)\n",
                        tool.shown(),
                        machine,
                        host.triple,
                        fallback.shown()
                    ));
                    fallback
                }
            }
            (None, None) => default_compiler(),
        };
        let mut flags = Vec::new();
        if let Some((_, value)) = host.lookup("CXXFLAGS", plain, cargo) {
            for flag in value.split_whitespace() {
                flags.push(flag.to_string());
            }
        }
        let ar = match host.lookup("AR", plain, cargo) {
            Some((name, value)) => Tool::parse(&value, format!("from {}", name)),
            None => match default_tool(&["ar", "llvm-ar"]) {
                Some(tool) => tool,
                None => fail("no archiver found: neither ar nor llvm-ar is on the PATH; point HOST_AR (or AR) at one"),
            },
        };
        // Set but empty: no C++ runtime. Else as cc links it: libc++ on Apple
        // systems and the BSDs that use clang.
        let stdlib = match host.lookup("CXXSTDLIB", plain, cargo) {
            Some((_, value)) => Some(value),
            None if host.set_empty("CXXSTDLIB", plain) => None,
            None => {
                let target = var("TARGET").unwrap_or_default();
                let apple_or_bsd = target.contains("apple")
                    || target.contains("freebsd")
                    || target.contains("openbsd");
                Some(if apple_or_bsd {
                    "c++".to_string()
                } else if target.contains("android") {
                    "c++_shared".to_string()
                } else {
                    "stdc++".to_string()
                })
            }
        };
        Toolchain {
            cxx,
            flags,
            ar,
            stdlib,
        }
    }
}

/// One compile: a unit, its object, its dependency file and its messages.
struct Job {
    source: &'static str,
    object: PathBuf,
    depfile: PathBuf,
    log: PathBuf,
    child: Option<Child>,
}

#[cfg(not(target_env = "msvc"))]
struct Engine {
    toolchain: Toolchain,
    args: Vec<String>,
    max_running: usize,
    /// In the order they start.
    jobs: Vec<Job>,
}

#[cfg(not(target_env = "msvc"))]
impl Engine {
    /// Finds the toolchain and starts as many compiles as cargo grants jobs.
    fn start(out_dir: &Path, cargo: &mut String) -> Engine {
        let host = Host::from_env();
        let toolchain = Toolchain::find(&host, cargo);
        let max_running = var("NUM_JOBS").and_then(|n| n.parse().ok()).unwrap_or(1);
        let sources: &[&'static str] = if max_running > 1 { &UNITS } else { &[ONE_UNIT] };

        let opt = match var("OPT_LEVEL").as_deref() {
            Some("1") => "-O1",
            Some("2") | Some("3") => "-O2",
            Some("s") | Some("z") => "-Os",
            _ if is_gcc(&toolchain.cxx) => "-Og",
            _ => "-O0",
        };
        let mut args = Vec::new();
        for arg in [
            "-std=c++17",
            opt,
            "-fno-exceptions",
            "-fno-rtti",
            "-fno-asynchronous-unwind-tables",
            "-fvisibility=hidden",
            "-w",
        ] {
            args.push(arg.to_string());
        }
        if host.os != "windows" {
            args.push("-fPIC".to_string());
        }
        args.extend(toolchain.flags.iter().cloned());
        args.push("-Iengine".to_string());

        let dir = out_dir.join("engine");
        if let Err(err) = fs::create_dir_all(&dir) {
            fail(&format!("cannot create {}: {}", dir.display(), err));
        }
        let mut jobs = Vec::new();
        for source in sources {
            let stem = &source
                [source.rfind('/').map_or(0, |i| i + 1)..source.rfind('.').unwrap_or(source.len())];
            jobs.push(Job {
                source,
                object: dir.join(format!("{}.o", stem)),
                depfile: dir.join(format!("{}.d", stem)),
                log: dir.join(format!("{}.log", stem)),
                child: None,
            });
        }
        let mut engine = Engine {
            toolchain,
            args,
            max_running: max_running.max(1),
            jobs,
        };
        engine.start_while_free(0);
        engine
    }

    /// Starts the jobs from `next` on while fewer than `max_running` run; returns
    /// the first job not started.
    fn start_while_free(&mut self, mut next: usize) -> usize {
        while next < self.jobs.len() {
            let running = self.jobs.iter().filter(|j| j.child.is_some()).count();
            if running >= self.max_running {
                break;
            }
            let job = &self.jobs[next];
            let log = match fs::File::create(&job.log) {
                Ok(log) => log,
                Err(err) => fail(&format!("cannot create {}: {}", job.log.display(), err)),
            };
            let mut cmd = self.toolchain.cxx.command();
            for arg in &self.args {
                cmd.arg(arg);
            }
            cmd.arg("-MMD").arg("-MF").arg(&job.depfile);
            cmd.arg("-c").arg(job.source).arg("-o").arg(&job.object);
            cmd.stdin(Stdio::null()).stdout(Stdio::null()).stderr(log);
            match cmd.spawn() {
                Ok(child) => self.jobs[next].child = Some(child),
                Err(err) => {
                    for job in &mut self.jobs {
                        if let Some(child) = &mut job.child {
                            let _ = child.kill();
                        }
                    }
                    fail(&format!(
                        "cannot run the C++ compiler `{}` ({}): {}; {}",
                        self.toolchain.cxx.shown(),
                        self.toolchain.cxx.origin,
                        err,
                        HOW_TO_FIX
                    ))
                }
            }
            next += 1;
        }
        next
    }

    /// Waits for every compile, archives the objects and tells cargo how to link
    /// them and when to build them again.
    fn finish(mut self, out_dir: &Path, cargo: &mut String) {
        let mut next = self.jobs.iter().filter(|j| j.child.is_some()).count();
        let mut failed = String::new();
        // In start order: the longest compile was started first.
        for i in 0..self.jobs.len() {
            if i >= next {
                break; // not started: an earlier one failed
            }
            let ok = match &mut self.jobs[i].child {
                Some(child) => child.wait().map(|s| s.success()).unwrap_or(false),
                None => false,
            };
            self.jobs[i].child = None;
            let job = &self.jobs[i];
            let messages = fs::read_to_string(&job.log).unwrap_or_default();
            if ok {
                for line in messages.lines() {
                    if !line.trim().is_empty() {
                        cargo.push_str(&format!("cargo:warning={}\n", line));
                    }
                }
                if failed.is_empty() {
                    next = self.start_while_free(next);
                }
            } else {
                eprint!("{}", messages);
                if !failed.is_empty() {
                    failed.push_str(", ");
                }
                failed.push_str(job.source);
            }
        }
        if !failed.is_empty() {
            fail(&format!(
                "the C++ compiler `{}` ({}) failed on {} (its messages are above); {}",
                self.toolchain.cxx.shown(),
                self.toolchain.cxx.origin,
                failed,
                HOW_TO_FIX
            ));
        }

        let library = out_dir.join("libfaultry_engine.a");
        let _ = fs::remove_file(&library);
        let ar = &self.toolchain.ar;
        let mut cmd = ar.command();
        cmd.arg("crs").arg(&library);
        for job in &self.jobs {
            cmd.arg(&job.object);
        }
        let output = match cmd.stdin(Stdio::null()).output() {
            Ok(output) => output,
            Err(err) => fail(&format!(
                "cannot run the archiver `{}` ({}): {}; point HOST_AR (or AR) at one",
                ar.shown(),
                ar.origin,
                err
            )),
        };
        if !output.status.success() {
            eprint!("{}", String::from_utf8_lossy(&output.stderr));
            fail(&format!(
                "the archiver `{}` ({}) failed (its messages are above)",
                ar.shown(),
                ar.origin
            ));
        }

        cargo.push_str(&format!(
            "cargo:rustc-link-search=native={}\n",
            out_dir.display()
        ));
        cargo.push_str("cargo:rustc-link-lib=static=faultry_engine\n");
        if let Some(stdlib) = &self.toolchain.stdlib {
            cargo.push_str(&format!("cargo:rustc-link-lib={}\n", stdlib));
        }
        // Exactly the files the compiler read (the unit and every header it reached
        // with quotes), from its dependency files: `object: a b \` lines, spaces in
        // names escaped.
        let mut inputs: Vec<String> = Vec::new();
        for job in &self.jobs {
            let text = fs::read_to_string(&job.depfile).unwrap_or_default();
            let text = text
                .replace("\\\r\n", " ")
                .replace("\\\n", " ")
                .replace("\\ ", "\u{1}");
            let rule = match text.find(": ") {
                Some(colon) => &text[colon + 2..],
                None => continue,
            };
            for input in rule.split_whitespace() {
                let input = input.replace('\u{1}', " ");
                if !inputs.contains(&input) {
                    inputs.push(input);
                }
            }
        }
        if inputs.is_empty() {
            // A compiler that wrote no dependency file.
            watch_tree(Path::new("engine"), cargo);
        }
        for input in inputs {
            cargo.push_str(&format!("cargo:rerun-if-changed={}\n", input));
        }
    }
}
