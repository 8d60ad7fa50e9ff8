// The engine's compiles, one per unit and all at once, the library of their
// objects, and the files whose change makes cargo run this script again.

use std::fs;
use std::mem::ManuallyDrop;
use std::path::Path;
use std::process::{Child, Stdio};

use crate::text::{
    cat, command, fail, fail_io, has, is_space, keep, next_line, ok, push, read, starts, trim, Text,
};
use crate::toolchain::Toolchain;

/// The running compiles. A child process is never dropped (`spawn().map(
/// ManuallyDrop::new)`, so that no cleanup path holds it either): with debug
/// assertions on, as in an unoptimised build script, dropping a file descriptor
/// checks that it is open and would write to the standard error, and that and
/// the drop glue cost 28 M.
pub type Compiles = ManuallyDrop<Vec<ManuallyDrop<Child>>>;

/// Starts one compile per source, all at once: there are never more sources
/// than jobs.
pub fn start(out_dir: &str, sources: &[&str], tools: &Toolchain) -> Compiles {
    let dir = cat(&[out_dir, "/engine"]);
    if let Err(err) = fs::create_dir_all(dir).map_err(ManuallyDrop::new) {
        fail_io(&["cannot create ", dir, ": "], &err, "");
    }
    let mut compiles = ManuallyDrop::new(Vec::new());
    for source in sources {
        let log = unit_file(out_dir, source, ".log");
        let log = match fs::File::create(log).map_err(ManuallyDrop::new) {
            Ok(file) => ManuallyDrop::new(file),
            Err(err) => fail_io(&["cannot create ", log, ": "], &err, ""),
        };
        let depfile = unit_file(out_dir, source, ".d");
        let object = unit_file(out_dir, source, ".o");
        let mut cmd = command(tools.cxx.words, tools.flags);
        // cl.exe writes its messages to the standard output.
        let mut messages = ManuallyDrop::new(Stdio::null());
        if tools.msvc {
            cmd.arg(cat(&["-Fo", object])).arg("-c").arg(source);
            if let Some(file) = ok(log.try_clone()) {
                messages = ManuallyDrop::new(Stdio::from(file));
            }
        } else {
            for arg in &["-MMD", "-MF", depfile, "-c", source, "-o", object] {
                cmd.arg(arg);
            }
        }
        cmd.stdin(Stdio::null())
            .stdout(ManuallyDrop::into_inner(messages))
            .stderr(ManuallyDrop::into_inner(log));
        match cmd
            .spawn()
            .map(ManuallyDrop::new)
            .map_err(ManuallyDrop::new)
        {
            Ok(child) => compiles.push(child),
            Err(err) => {
                for child in compiles.iter_mut() {
                    ok(child.kill());
                }
                let after = cat(&["; ", tools.how_to_fix()]);
                fail_io(
                    &[
                        "cannot run the C++ compiler `",
                        tools.cxx.shown(),
                        "` (",
                        tools.cxx.origin,
                        "): ",
                    ],
                    &err,
                    after,
                )
            }
        }
    }
    compiles
}

/// Waits for the compiles in start order (the longest first); passes the
/// compiler's messages on as warnings, or stops the build with them. Not those of
/// cl.exe, as with cc: under /w it only names each file it compiles.
pub fn finish(
    out_dir: &str,
    sources: &[&str],
    tools: &Toolchain,
    mut compiles: Compiles,
    cargo: &mut String,
) {
    let mut failed = ManuallyDrop::new(String::new());
    for i in 0..sources.len() {
        let done = match ok(compiles[i].wait()) {
            Some(status) => status.success(),
            None => false,
        };
        let messages = read(unit_file(out_dir, sources[i], ".log"));
        if done && !tools.msvc {
            let mut pos = 0;
            while let Some(line) = next_line(messages, &mut pos) {
                if !trim(line).is_empty() {
                    push(cargo, &["cargo:warning=", line, "\n"]);
                }
            }
        } else if !done {
            eprint!("{}", messages);
            let comma = if failed.is_empty() { "" } else { ", " };
            push(&mut failed, &[comma, sources[i]]);
        }
    }
    if !failed.is_empty() {
        fail(&[
            "the C++ compiler `",
            tools.cxx.shown(),
            "` (",
            tools.cxx.origin,
            ") failed on ",
            &failed,
            " (its messages are above); ",
            tools.how_to_fix(),
        ]);
    }
}

/// The library of the objects, OUT_DIR/libfaultry_engine.a (or
/// OUT_DIR/faultry_engine.lib with MSVC), and how cargo is to link it.
pub fn archive(out_dir: &str, sources: &[&str], tools: &Toolchain, cargo: &mut String) {
    let ar = &tools.ar;
    let library;
    let mut cmd = if tools.msvc {
        library = cat(&[out_dir, "/faultry_engine.lib"]);
        command(ar.words, &[cat(&["-out:", library]), "-nologo"])
    } else {
        library = cat(&[out_dir, "/libfaultry_engine.a"]);
        command(ar.words, &["crs", library])
    };
    ok(fs::remove_file(library));
    for source in sources {
        cmd.arg(unit_file(out_dir, source, ".o"));
    }
    let output = match cmd.stdin(Stdio::null()).output().map_err(ManuallyDrop::new) {
        Ok(output) => ManuallyDrop::new(output),
        Err(err) => fail_io(
            &[
                "cannot run the archiver `",
                ar.shown(),
                "` (",
                ar.origin,
                "): ",
            ],
            &err,
            "; point HOST_AR (or AR) at one",
        ),
    };
    if !output.status.success() {
        // lib.exe writes its messages to the standard output. Passed on as text:
        // `io::stderr().write_all` instead, 10 M more.
        eprint!(
            "{}{}",
            keep(String::from_utf8_lossy(&output.stdout).into_owned()),
            keep(String::from_utf8_lossy(&output.stderr).into_owned())
        );
        fail(&[
            "the archiver `",
            ar.shown(),
            "` (",
            ar.origin,
            ") failed (its messages are above)",
        ]);
    }
    push(
        cargo,
        &[
            "cargo:rustc-link-search=native=",
            out_dir,
            "\ncargo:rustc-link-lib=static=faultry_engine\n",
        ],
    );
    if !tools.stdlib.is_empty() {
        push(cargo, &["cargo:rustc-link-lib=", tools.stdlib, "\n"]);
    }
}

/// OUT_DIR/engine/NAME.EXT for the unit engine/NAME.cc (folders joined with `_`):
/// its object, dependency file and messages.
fn unit_file(out_dir: &str, source: &str, ext: &str) -> Text {
    let mut path = ManuallyDrop::new(String::from(out_dir));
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
    push(&mut path, &[&source[start..i], ext]);
    keep(ManuallyDrop::into_inner(path))
}

const WATCH: &str = "cargo:rerun-if-changed=";

/// Exactly the files the compiler read (the unit and every header it reached with
/// quotes), from its dependency files: `object: a b \` lines, spaces in names
/// escaped.
pub fn watch_inputs(out_dir: &str, sources: &[&str], cargo: &mut String) {
    let start = cargo.len();
    for source in sources {
        let text = read(unit_file(out_dir, source, ".d"));
        let bytes = text.as_bytes();
        // The inputs follow the first ": "; a backslash before a line break
        // continues the line, before a space escapes it. Each name is written
        // straight into `cargo`, piece by piece, and taken back if empty or there
        // already.
        let mut i = 0;
        while i < bytes.len() && !starts(bytes, i, b": ") && !starts(bytes, i, b":\\\n") {
            i += 1;
        }
        i += 1;
        let mut line = cargo.len();
        cargo.push_str(WATCH);
        let mut piece = i.min(bytes.len());
        while i <= bytes.len() {
            let c = if i < bytes.len() { bytes[i] } else { b' ' };
            if c == b'\\' && starts(bytes, i + 1, b" ") {
                // The space is the start of the next piece.
                cargo.push_str(&text[piece..i]);
                piece = i + 1;
                i += 2;
                continue;
            }
            if c == b'\\' && (starts(bytes, i + 1, b"\n") || starts(bytes, i + 1, b"\r\n")) {
                // The line break is a space below.
                cargo.push_str(&text[piece..i]);
                piece = i + 1;
                i += 1;
                continue;
            }
            if !is_space(c) {
                i += 1;
                continue;
            }
            cargo.push_str(&text[piece..i.min(bytes.len())]);
            piece = i + 1;
            i += 1;
            if cargo.len() == line + WATCH.len() {
                continue;
            }
            cargo.push('\n');
            if has(&cargo[start..line], &cargo[line..cargo.len()]) {
                cargo.truncate(line + WATCH.len());
                continue;
            }
            line = cargo.len();
            cargo.push_str(WATCH);
        }
        cargo.truncate(line);
    }
    if cargo.len() == start {
        // A compiler that wrote no dependency file.
        watch_tree(cargo);
    }
}

/// Every engine source but the C++ tests, the CLI and the benchmarks, which the
/// library never includes. Files only: a watched directory would count changes
/// anywhere below it.
fn watch_tree(cargo: &mut String) {
    let mut dirs = ManuallyDrop::new(Vec::new());
    dirs.push("engine");
    while let Some(dir) = dirs.pop() {
        let entries = match ok(fs::read_dir(dir)) {
            Some(entries) => ManuallyDrop::new(entries),
            None => continue,
        };
        for entry in ManuallyDrop::into_inner(entries) {
            let name = match ok(entry) {
                Some(entry) => ManuallyDrop::new(entry).file_name(),
                None => continue,
            };
            let name = keep(name.to_string_lossy().into_owned());
            let path = cat(&[dir, "/", name]);
            if !Path::new(path).is_dir() {
                push(cargo, &[WATCH, path, "\n"]);
            } else if !(dir == "engine" && (name == "tests" || name == "cli" || name == "bench")) {
                dirs.push(path);
            }
        }
    }
}
