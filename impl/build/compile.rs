// The engine's compiles, one per unit and all at once, the library of their
// objects, and the files whose change makes cargo run this script again.

use std::fs;
use std::io::{self, Write};
use std::path::Path;
use std::process::{Child, Stdio};

use crate::text::{command, fail, fail_io, has, is_space, next_line, push, starts, trim};
use crate::toolchain::Toolchain;

/// Starts one compile per source, all at once: there are never more sources
/// than jobs.
pub fn start(out_dir: &str, sources: &[&str], tools: &Toolchain) -> Vec<Child> {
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
                after.push_str(tools.how_to_fix());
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

/// Waits for the compiles in start order (the longest first); passes the
/// compiler's messages on as warnings, or stops the build with them. Not those of
/// cl.exe, as with cc: under /w it only names each file it compiles.
pub fn finish(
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
            tools.how_to_fix(),
        ]);
    }
}

/// The library of the objects, OUT_DIR/libfaultry_engine.a (or
/// OUT_DIR/faultry_engine.lib with MSVC), and how cargo is to link it.
pub fn archive(out_dir: &str, sources: &[&str], tools: &Toolchain, cargo: &mut String) {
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

/// Exactly the files the compiler read (the unit and every header it reached with
/// quotes), from its dependency files: `object: a b \` lines, spaces in names
/// escaped.
pub fn watch_inputs(out_dir: &str, sources: &[&str], cargo: &mut String) {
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
