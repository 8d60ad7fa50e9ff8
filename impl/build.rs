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
// Flags, from clean compiles of the whole engine as one unit and faultry-expand
// runs on 1000 generated error types (CPU seconds, medians of interleaved runs):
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
// unset. clang has no cheap optimising level (-Og is -O1, four times the compile),
// so the engine ships at -O0 under clang; g++'s -Og costs a seventh more than its
// -O0 and runs three times faster, so g++ gets -Og. A profile that optimises build
// dependencies (OPT_LEVEL) gets the matching level; CXXFLAGS come last and win.
// No debug info: it costs a sixth of the compile and is no use inside rustc (the
// engine is debugged through its CMake build).
//
// No exceptions (-fno-exceptions: a tenth off the compile, a quarter off the
// object code, the same run time). The engine reports every error as a value, and
// nothing in it throws; what the standard library could still throw at it is out
// of memory (std::bad_alloc, or std::length_error past max_size()). Thrown through
// frames without unwind tables, that ends in std::terminate: out of memory aborts
// rustc, as rustc's own allocator does. The catch-all at the C ABI in entry.cpp is
// compiled only where exceptions are on (the CMake build, MSVC), and no exception
// can ever cross into the compiler. Code added to the engine must not throw, nor
// call what throws on bad input (`.at()`, `std::stoi` and the like).
//
// Units. With one job the engine is one translation unit (engine/all.cpp): the
// standard headers are parsed once and the common templates compiled once. When
// cargo grants more jobs it is two units compiled in parallel, engine/syntax/ and
// what the derive decides on top of it (engine/unit_*.cc). Two, not one per
// concern: each unit pays about 0.35 s for <string>, <vector> and the engine's
// headers, and compiles the same vector instantiations again. Clean builds of
// faultry-impl (clang++, CPU and wall seconds, medians of 9 interleaved runs):
//
//                 default jobs (15)     -j2
//   one unit         2.72  2.92         2.58  3.03
//   two units        3.16  2.40         3.04  2.54
//   four units       4.11  2.62         4.28  3.35   (syntax, model, format, expansion)
//
// Four units cost a second more CPU than two for no shorter wall time; with two
// jobs they are slower than one unit.

#![cfg_attr(target_env = "msvc", allow(dead_code))]

use std::env;
use std::ffi::{OsStr, OsString};
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Stdio};

/// The whole engine as one unit.
const ONE_UNIT: &str = "engine/all.cpp";
/// The engine in two units, engine/syntax/ and the rest, the longest compile first.
const UNITS: &[&str] = &["engine/unit_derive.cc", "engine/unit_syntax.cc"];

/// The end of every message about a missing or unusable compiler.
const HOW_TO_FIX: &str = "the derive's engine needs a C++17 compiler: \
     point HOST_CXX (or CXX, when not cross-compiling) at one, e.g. HOST_CXX=clang++";

fn main() {
    // Instructions for cargo are printed only once everything has worked: on a
    // failure cargo shows this script's output, which must then be the reason alone.
    let mut cargo = vec!["cargo:rerun-if-changed=build.rs".to_string()];
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").unwrap_or_default());

    let engine = Engine::start(&out_dir, &mut cargo);
    // The probe runs while the engine compiles.
    let facts = RustcFacts::probe(&out_dir);
    engine.finish(&out_dir, &mut cargo);

    cargo.push("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP".to_string());
    if facts.check_cfg {
        cargo.push("cargo:rustc-check-cfg=cfg(faultry_provide)".to_string());
    }
    if facts.provide {
        cargo.push("cargo:rustc-cfg=faultry_provide".to_string());
    }
    // For the runtime crate's build script (DEP_FAULTRY_ENGINE_<version>_*), so
    // that both crates agree and the probe runs once.
    cargo.push(format!("cargo:provide={}", facts.provide as u8));
    cargo.push(format!("cargo:check_cfg={}", facts.check_cfg as u8));

    let mut text = cargo.join("\n");
    text.push('\n');
    print!("{}", text);
}

fn fail(message: &str) -> ! {
    eprintln!("faultry-impl: {}", message);
    process::exit(1)
}

fn nonempty_var(name: &str) -> Option<OsString> {
    env::var_os(name).filter(|v| !v.is_empty())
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

struct RustcFacts {
    /// Generated code may implement `provide`.
    provide: bool,
    /// cargo understands `rustc-check-cfg` (1.80); older ones warn about it.
    check_cfg: bool,
}

impl RustcFacts {
    // `rustc -vV` first: a stable compiler cannot have the feature (unless
    // RUSTC_BOOTSTRAP says otherwise), and the version answers check_cfg. The
    // probe compile itself runs only where the feature may exist. Never fails the
    // build: a compiler that cannot be run just means "not supported".
    fn probe(out_dir: &Path) -> RustcFacts {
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
            // "1.95.0", "1.97.0-nightly", "1.96.0-beta.3"
            Some(r) => (
                r.split('.').nth(1).and_then(|m| m.parse::<u32>().ok()),
                !r.contains('-'),
            ),
            None => (None, false),
        };
        let may_have_feature = !stable || env::var_os("RUSTC_BOOTSTRAP").is_some();
        RustcFacts {
            provide: may_have_feature && compiles_probe(&rustc, out_dir),
            check_cfg: minor.map_or(false, |m| m >= 80),
        }
    }
}

fn compiles_probe(rustc: &OsStr, out_dir: &Path) -> bool {
    let source = out_dir.join("faultry_probe.rs");
    if fs::write(&source, PROBE).is_err() {
        return false;
    }
    let mut cmd = match nonempty_var("RUSTC_WRAPPER") {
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
    .arg(out_dir)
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

// ---- the engine with MSVC: through cc -------------------------------------------

#[cfg(target_env = "msvc")]
struct Engine;

#[cfg(target_env = "msvc")]
impl Engine {
    fn start(_out_dir: &Path, cargo: &mut Vec<String>) -> Engine {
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

    fn finish(self, _out_dir: &Path, _cargo: &mut Vec<String>) {}
}

// Every engine source but the C++ tests, the CLI and the benchmarks, which the
// library never includes. Files only: a watched directory would count changes
// anywhere below it.
fn watch_tree(root: &Path, cargo: &mut Vec<String>) {
    let mut dirs = vec![root.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(_) => continue,
        };
        for entry in entries.flatten() {
            let path = entry.path();
            let name = entry.file_name();
            if path.is_dir() {
                if !(dir == root && (name == "tests" || name == "cli" || name == "bench")) {
                    dirs.push(path);
                }
            } else {
                cargo.push(format!("cargo:rerun-if-changed={}", path.display()));
            }
        }
    }
}

// ---- the engine elsewhere: the compiler called directly ----------------------------

/// A program with the arguments written before ours (`ccache g++`, `clang++ -m32`).
struct Tool {
    program: OsString,
    args: Vec<OsString>,
    /// Where it came from, for messages: "from HOST_CXX", "found on the PATH".
    origin: String,
}

impl Tool {
    fn parse(value: &OsStr, origin: String) -> Tool {
        // A path with spaces (C:\Program Files\...) names a program; else the value
        // is a command line split at whitespace, as make and cc read it.
        let text = value.to_string_lossy();
        if Path::new(value).is_file() || !text.contains(char::is_whitespace) {
            return Tool {
                program: value.to_os_string(),
                args: Vec::new(),
                origin,
            };
        }
        let mut words = text.split_whitespace().map(OsString::from);
        Tool {
            program: words.next().unwrap_or_default(),
            args: words.collect(),
            origin,
        }
    }

    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(&self.args);
        cmd
    }

    fn shown(&self) -> String {
        let mut words = vec![self.program.to_string_lossy().into_owned()];
        words.extend(self.args.iter().map(|a| a.to_string_lossy().into_owned()));
        words.join(" ")
    }
}

#[derive(Clone, Copy, PartialEq)]
enum Family {
    Clang,
    Gcc,
    Other,
}

/// What identifies the host in variable names and in compiler triples.
struct Host {
    triple: String,
    arch: String,
    os: String,
    env: String,
}

impl Host {
    fn from_env() -> Host {
        let triple = env::var("HOST").unwrap_or_default();
        Host {
            arch: arch_family(triple.split('-').next().unwrap_or("")),
            // A proc macro's target is the host.
            os: env::var("CARGO_CFG_TARGET_OS").unwrap_or_default(),
            env: env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default(),
            triple,
        }
    }

    /// The host's forms of variable NAME, in the order they are looked up.
    fn var_names(&self, name: &str) -> [String; 3] {
        [
            format!("{}_{}", name, self.triple),
            format!("{}_{}", name, self.triple.replace('-', "_")),
            format!("HOST_{}", name),
        ]
    }

    /// The first of the host's forms of NAME that is set, then (when `plain`) NAME.
    fn lookup(
        &self,
        name: &str,
        plain: bool,
        cargo: &mut Vec<String>,
    ) -> Option<(String, OsString)> {
        let mut found = None;
        let mut names: Vec<String> = self.var_names(name).to_vec();
        names.push(name.to_string());
        for (i, var) in names.iter().enumerate() {
            cargo.push(format!("cargo:rerun-if-env-changed={}", var));
            if found.is_none() && (plain || i < 3) {
                if let Some(value) = nonempty_var(var) {
                    found = Some((var.clone(), value));
                }
            }
        }
        found
    }

    /// Whether a compiler that reports `machine` (`-dumpmachine`: x86_64-linux-gnu,
    /// x86_64-pc-linux-gnu, arm64-apple-darwin23.0.0) builds code for this host.
    fn runs(&self, machine: &str) -> bool {
        let machine = machine.to_ascii_lowercase();
        let arch = arch_family(machine.split('-').next().unwrap_or(""));
        let os = match self.os.as_str() {
            "linux" => machine.contains("linux") && !machine.contains("android"),
            "macos" => machine.contains("darwin") || machine.contains("macos"),
            "windows" => ["mingw", "windows", "cygwin", "w64"]
                .iter()
                .any(|w| machine.contains(w)),
            other => machine.contains(other),
        };
        arch == self.arch && os && machine.contains("musl") == (self.env == "musl")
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
        _ => return a,
    };
    family.to_string()
}

fn find_on_path(name: &str) -> Option<PathBuf> {
    let file = format!("{}{}", name, env::consts::EXE_SUFFIX);
    let path = env::var_os("PATH")?;
    env::split_paths(&path)
        .map(|dir| dir.join(&file))
        .find(|candidate| is_executable(candidate))
}

fn is_executable(path: &Path) -> bool {
    #[cfg(unix)]
    {
        use std::os::unix::fs::PermissionsExt;
        fs::metadata(path)
            .map(|m| m.is_file() && m.permissions().mode() & 0o111 != 0)
            .unwrap_or(false)
    }
    #[cfg(not(unix))]
    {
        path.is_file()
    }
}

/// The first of `names` on the PATH.
fn default_tool(names: &[&str]) -> Option<Tool> {
    names
        .iter()
        .find_map(|name| find_on_path(name))
        .map(|path| Tool {
            program: path.into_os_string(),
            args: Vec::new(),
            origin: "found on the PATH".to_string(),
        })
}

/// The compiler family, by name: the program, or past a compiler cache its first
/// argument, with symbolic links followed (Debian's c++ is g++).
fn family(tool: &Tool) -> Family {
    let words = std::iter::once(&tool.program).chain(tool.args.first());
    for word in words {
        let mut path = PathBuf::from(word);
        if path.components().count() == 1 {
            if let Some(found) = find_on_path(&word.to_string_lossy()) {
                path = found;
            }
        }
        let path = fs::canonicalize(&path).unwrap_or(path);
        let name = path
            .file_name()
            .map(|n| n.to_string_lossy().to_ascii_lowercase())
            .unwrap_or_default();
        if ["ccache", "sccache", "distcc", "icecc", "cachepot"]
            .iter()
            .any(|w| name.starts_with(w))
        {
            continue;
        }
        if name.contains("clang") {
            return Family::Clang;
        }
        if name.contains("g++") || name.contains("gcc") {
            return Family::Gcc;
        }
        return Family::Other;
    }
    Family::Other
}

struct Toolchain {
    cxx: Tool,
    flags: Vec<OsString>,
    ar: Tool,
    stdlib: Option<String>,
}

impl Toolchain {
    fn find(host: &Host, cargo: &mut Vec<String>) -> Toolchain {
        let mut plain = true;
        let host_cxx = host
            .lookup("CXX", false, cargo)
            .map(|(var, value)| Tool::parse(&value, format!("from {}", var)));
        let cxx = match (host_cxx, nonempty_var("CXX")) {
            (Some(tool), _) => tool,
            (None, Some(value)) => {
                let tool = Tool::parse(&value, "from CXX".to_string());
                match dumpmachine(&tool) {
                    Some(machine) if !host.runs(&machine) => {
                        plain = false;
                        let fallback = default_compiler();
                        cargo.push(format!(
                            "cargo:warning=CXX={} compiles for {}, but this proc macro runs on \
                             the host ({}): using {} instead, and not the plain CXXFLAGS, AR or \
                             CXXSTDLIB either (HOST_CXX and the like choose for the host)",
                            tool.shown(),
                            machine,
                            host.triple,
                            fallback.shown()
                        ));
                        fallback
                    }
                    _ => tool,
                }
            }
            (None, None) => default_compiler(),
        };
        let flags = match host.lookup("CXXFLAGS", plain, cargo) {
            Some((_, value)) => value
                .to_string_lossy()
                .split_whitespace()
                .map(OsString::from)
                .collect(),
            None => Vec::new(),
        };
        let ar = match host.lookup("AR", plain, cargo) {
            Some((var, value)) => Tool::parse(&value, format!("from {}", var)),
            None => default_tool(&["ar", "llvm-ar"]).unwrap_or_else(|| {
                fail(
                    "no archiver found: neither ar nor llvm-ar is on the PATH; \
                     point HOST_AR (or AR) at one",
                )
            }),
        };
        let stdlib = match host.lookup("CXXSTDLIB", plain, cargo) {
            Some((_, value)) => Some(value.to_string_lossy().into_owned()),
            // As cc links it: libc++ on Apple systems and the BSDs that use clang.
            None => {
                let target = env::var("TARGET").unwrap_or_default();
                Some(
                    if target.contains("apple")
                        || target.contains("freebsd")
                        || target.contains("openbsd")
                    {
                        "c++".to_string()
                    } else if target.contains("android") {
                        "c++_shared".to_string()
                    } else {
                        "stdc++".to_string()
                    },
                )
            }
        };
        // Set but empty: link no C++ runtime.
        let stdlib = stdlib.filter(|s| !s.is_empty());
        Toolchain {
            cxx,
            flags,
            ar,
            stdlib,
        }
    }
}

fn default_compiler() -> Tool {
    default_tool(&["clang++", "c++", "g++"]).unwrap_or_else(|| {
        fail(&format!(
            "no C++ compiler found: none of clang++, c++ and g++ is on the PATH; {}",
            HOW_TO_FIX
        ))
    })
}

/// The target the compiler reports, or None when it does not say.
fn dumpmachine(tool: &Tool) -> Option<String> {
    tool.command()
        .arg("-dumpmachine")
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output()
        .ok()
        .filter(|o| o.status.success())
        .and_then(|o| String::from_utf8(o.stdout).ok())
        .map(|s| s.trim().to_string())
        .filter(|s| !s.is_empty())
}

struct Job {
    source: &'static str,
    object: PathBuf,
    depfile: PathBuf,
    log: PathBuf,
}

#[cfg(not(target_env = "msvc"))]
struct Engine {
    toolchain: Toolchain,
    base_args: Vec<OsString>,
    jobs: usize,
    pending: Vec<Job>,
    running: Vec<(Job, process::Child)>,
    done: Vec<Job>,
}

#[cfg(not(target_env = "msvc"))]
impl Engine {
    /// Finds the toolchain and starts as many compiles as cargo grants jobs.
    fn start(out_dir: &Path, cargo: &mut Vec<String>) -> Engine {
        let host = Host::from_env();
        let toolchain = Toolchain::find(&host, cargo);
        let jobs = env::var("NUM_JOBS")
            .ok()
            .and_then(|n| n.parse::<usize>().ok())
            .unwrap_or(1)
            .max(1);
        let sources: &[&'static str] = if jobs > 1 { UNITS } else { &[ONE_UNIT] };

        let opt = match env::var("OPT_LEVEL").as_deref() {
            Ok("1") => "-O1",
            Ok("2") | Ok("3") => "-O2",
            Ok("s") | Ok("z") => "-Os",
            _ if family(&toolchain.cxx) == Family::Gcc => "-Og",
            _ => "-O0",
        };
        let mut base_args: Vec<OsString> = [
            "-std=c++17",
            opt,
            "-fno-exceptions",
            "-fno-rtti",
            "-fno-asynchronous-unwind-tables",
            "-fvisibility=hidden",
            "-w",
        ]
        .iter()
        .map(OsString::from)
        .collect();
        if host.os != "windows" {
            base_args.push("-fPIC".into());
        }
        base_args.extend(toolchain.flags.iter().cloned());
        base_args.push("-Iengine".into());

        let objects = out_dir.join("engine");
        if let Err(err) = fs::create_dir_all(&objects) {
            fail(&format!("cannot create {}: {}", objects.display(), err));
        }
        let pending = sources
            .iter()
            .rev()
            .map(|&source| {
                let stem = Path::new(source)
                    .file_stem()
                    .unwrap_or_default()
                    .to_string_lossy()
                    .into_owned();
                Job {
                    source,
                    object: objects.join(format!("{}.o", stem)),
                    depfile: objects.join(format!("{}.d", stem)),
                    log: objects.join(format!("{}.log", stem)),
                }
            })
            .collect();
        let mut engine = Engine {
            toolchain,
            base_args,
            jobs,
            pending,
            running: Vec::new(),
            done: Vec::new(),
        };
        engine.spawn_while_free();
        engine
    }

    fn spawn_while_free(&mut self) {
        while self.running.len() < self.jobs {
            let job = match self.pending.pop() {
                Some(job) => job,
                None => return,
            };
            let log = fs::File::create(&job.log).unwrap_or_else(|err| {
                fail(&format!("cannot create {}: {}", job.log.display(), err))
            });
            let mut cmd = self.toolchain.cxx.command();
            cmd.args(&self.base_args)
                .arg("-MMD")
                .arg("-MF")
                .arg(&job.depfile)
                .arg("-c")
                .arg(job.source)
                .arg("-o")
                .arg(&job.object)
                .stdin(Stdio::null())
                .stdout(Stdio::null())
                .stderr(log);
            match cmd.spawn() {
                Ok(child) => self.running.push((job, child)),
                Err(err) => {
                    for (_, child) in &mut self.running {
                        let _ = child.kill();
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
        }
    }

    /// Waits for every compile, archives the objects and tells cargo how to link
    /// them and when to build them again.
    fn finish(mut self, out_dir: &Path, cargo: &mut Vec<String>) {
        let mut failed = Vec::new();
        while !self.running.is_empty() {
            // The longest compile was started first.
            let (job, mut child) = self.running.remove(0);
            let ok = child.wait().map(|s| s.success()).unwrap_or(false);
            let messages = fs::read_to_string(&job.log).unwrap_or_default();
            if ok {
                for line in messages.lines().filter(|l| !l.trim().is_empty()) {
                    cargo.push(format!("cargo:warning={}", line));
                }
                self.done.push(job);
            } else {
                eprint!("{}", messages);
                failed.push(job.source);
                // Finish what runs; start nothing new.
                self.pending.clear();
            }
            self.spawn_while_free();
        }
        if !failed.is_empty() {
            fail(&format!(
                "the C++ compiler `{}` ({}) failed on {} (its messages are above); {}",
                self.toolchain.cxx.shown(),
                self.toolchain.cxx.origin,
                failed.join(", "),
                HOW_TO_FIX
            ));
        }

        let library = out_dir.join("libfaultry_engine.a");
        let _ = fs::remove_file(&library);
        let ar = &self.toolchain.ar;
        let output = ar
            .command()
            .arg("crs")
            .arg(&library)
            .args(self.done.iter().map(|job| &job.object))
            .stdin(Stdio::null())
            .output()
            .unwrap_or_else(|err| {
                fail(&format!(
                    "cannot run the archiver `{}` ({}): {}; point HOST_AR (or AR) at one",
                    ar.shown(),
                    ar.origin,
                    err
                ))
            });
        if !output.status.success() {
            eprint!(
                "{}{}",
                String::from_utf8_lossy(&output.stdout),
                String::from_utf8_lossy(&output.stderr)
            );
            fail(&format!(
                "the archiver `{}` ({}) failed (its messages are above)",
                ar.shown(),
                ar.origin
            ));
        }

        cargo.push(format!(
            "cargo:rustc-link-search=native={}",
            out_dir.display()
        ));
        cargo.push("cargo:rustc-link-lib=static=faultry_engine".to_string());
        if let Some(stdlib) = &self.toolchain.stdlib {
            cargo.push(format!("cargo:rustc-link-lib={}", stdlib));
        }
        // Exactly the files the compiler read (the unit and every header it reached
        // with quotes), from its dependency files.
        let mut inputs = Vec::new();
        for job in &self.done {
            inputs.extend(depfile_inputs(
                &fs::read_to_string(&job.depfile).unwrap_or_default(),
            ));
        }
        inputs.sort();
        inputs.dedup();
        if inputs.is_empty() {
            // A compiler that wrote no dependency file.
            watch_tree(Path::new("engine"), cargo);
        }
        for input in inputs {
            cargo.push(format!("cargo:rerun-if-changed={}", input));
        }
    }
}

/// The prerequisites of a make rule `object: a b \` (spaces in names escaped).
fn depfile_inputs(text: &str) -> Vec<String> {
    let joined = text.replace("\\\r\n", " ").replace("\\\n", " ");
    let rule = match joined.find(": ") {
        Some(colon) => &joined[colon + 2..],
        None => return Vec::new(),
    };
    let mut inputs = Vec::new();
    let mut current = String::new();
    let mut chars = rule.chars().peekable();
    while let Some(c) = chars.next() {
        if c == '\\' && chars.peek() == Some(&' ') {
            current.push(' ');
            chars.next();
        } else if c.is_whitespace() {
            if !current.is_empty() {
                inputs.push(std::mem::take(&mut current));
            }
        } else {
            current.push(c);
        }
    }
    if !current.is_empty() {
        inputs.push(current);
    }
    inputs
}
