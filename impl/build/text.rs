// What the parts of the build script share: cargo's instructions and the
// one-line failures, the environment, commands, and a few text helpers.
//
// The figures below are instructions of this script's own compile and link
// (valgrind --tool=callgrind over rustc and the linker, CARGO_INCREMENTAL=0; 0.54 G
// in all), each against the same script written the plain way.
//
// Nothing is ever dropped: the process ends soon anyway, and a value with drop
// glue that is alive across a call makes rustc emit a cleanup path for unwinding
// at that call (build scripts are compiled to unwind, unoptimised). Strings and
// vectors are leaked once built (`Text`, `keep`, `Vec::leak`) or kept in a
// `ManuallyDrop` while they grow: 105 M fewer than owned `String`s and `Vec`s
// (0.69 G before). The other parts do the same with what the standard library
// hands them: children, files, directory entries and command output.

use std::env;
use std::fs;
use std::io;
use std::mem::ManuallyDrop;
use std::process::{self, Command, Stdio};

/// Text that lives until the script ends.
pub type Text = &'static str;

/// The string, kept until the end. `into_boxed_str` instead: 10 M more (the
/// shrinking reallocation is compiled here).
pub fn keep(text: String) -> Text {
    Box::leak(Box::new(text))
}

/// The value, or nothing. An I/O error is never dropped either: its drop glue
/// (the decoding of its packed representation) is compiled here. `Result::ok`
/// instead: 36 M more; and where a failure is reported (`fail_io` takes the error
/// by reference, the callers `map_err(ManuallyDrop::new)` first), 11 M.
pub fn ok<T>(result: io::Result<T>) -> Option<T> {
    match result {
        Ok(value) => Some(value),
        Err(error) => {
            let _ = ManuallyDrop::new(error);
            None
        }
    }
}

/// The pieces as one text. `format!` at the call sites instead: 35 M more.
pub fn cat(pieces: &[&str]) -> Text {
    let mut text = ManuallyDrop::new(String::new());
    push(&mut text, pieces);
    keep(ManuallyDrop::into_inner(text))
}

/// Appends the pieces to `text`.
pub fn push(text: &mut String, pieces: &[&str]) {
    for piece in pieces {
        text.push_str(piece);
    }
}

/// Ends the build with one line of the pieces.
pub fn fail(pieces: &[&str]) -> ! {
    eprintln!("faultry-impl: {}", cat(pieces));
    process::exit(1)
}

/// Ends the build with one line: the pieces, the error, then `after`.
pub fn fail_io(pieces: &[&str], error: &io::Error, after: &str) -> ! {
    eprintln!("faultry-impl: {}{}{}", cat(pieces), error, after);
    process::exit(1)
}

/// A variable's value, empty or not; a non-UTF-8 value counts as unset.
/// `env::var_os` and `OsString::into_string` instead: 5 M more.
pub fn var_set(name: &str) -> Option<Text> {
    match env::var(name) {
        Ok(value) => Some(keep(value)),
        Err(_) => None,
    }
}

/// A variable's value; unset, empty and non-UTF-8 values count as unset.
pub fn var(name: &str) -> Option<Text> {
    match var_set(name) {
        Some("") => None,
        value => value,
    }
}

/// The file's text, or nothing when it cannot be read.
pub fn read(path: &str) -> Text {
    match ok(fs::read_to_string(path)) {
        Some(text) => keep(text),
        None => "",
    }
}

/// The program and arguments of `words`, then `args`.
///
/// Commands are never dropped: the drop glue of `Command` (its environment map
/// and argument arrays) would add 41 M instructions (6%).
pub fn command(words: &[Text], args: &[&str]) -> ManuallyDrop<Command> {
    let (program, words) = match words.split_first() {
        Some((program, words)) => (*program, words),
        None => ("", words),
    };
    let mut cmd = ManuallyDrop::new(Command::new(program));
    for word in words {
        cmd.arg(word);
    }
    for arg in args {
        cmd.arg(arg);
    }
    cmd
}

/// The command's standard output when it ran and succeeded.
pub fn stdout_of(mut cmd: ManuallyDrop<Command>) -> Option<Text> {
    let output = ManuallyDrop::new(ok(cmd.stdin(Stdio::null()).stderr(Stdio::null()).output())?);
    if !output.status.success() {
        return None;
    }
    match String::from_utf8(ManuallyDrop::into_inner(output).stdout) {
        Ok(text) => Some(keep(text)),
        Err(_) => None,
    }
}

// ---- text ----------------------------------------------------------------------
//
// Loops over bytes where the `str` method costs more to compile, by the figure
// beside each; a number is read with `str::parse`, which costs 2 M fewer than a
// loop of its own.

/// Whether `needle` occurs in `text`. `str::contains` instead: 65 M more (its
/// two-way searcher is compiled here).
pub fn has(text: &str, needle: &str) -> bool {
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

/// Whether `prefix` is at `text[at..]`. The dependency files are read at byte
/// offsets; `str::starts_with` at the other call sites: 1.2 M more.
pub fn starts(text: &[u8], at: usize, prefix: &[u8]) -> bool {
    text.len() >= at && text[at..text.len()].starts_with(prefix)
}

pub fn is_space(c: u8) -> bool {
    c == b' ' || c == b'\t' || c == b'\n' || c == b'\r' || c == 0x0b || c == 0x0c
}

/// The next piece of `text` from `*pos` to a byte `c` where `end(c)`; moves past
/// that byte. Empty pieces are skipped when `skip_empty`. `split` and
/// `split_ascii_whitespace` instead, but for the lines: 32 M more.
pub fn next_piece<'a>(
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

/// The lines of `text` from `*pos` on, without their line breaks. `str::lines`
/// instead: 17 M more.
pub fn next_line<'a>(text: &'a str, pos: &mut usize) -> Option<&'a str> {
    let line = next_piece(text, pos, is_newline, false)?;
    Some(match line.as_bytes().last() {
        Some(b'\r') => &line[0..line.len() - 1],
        _ => line,
    })
}

/// `text` without the whitespace around it. `str::trim` instead: 17 M more.
pub fn trim(text: &str) -> &str {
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
pub fn push_words(text: Text, words: &mut Vec<Text>) {
    let mut pos = 0;
    while let Some(word) = next_piece(text, &mut pos, is_space, true) {
        words.push(word);
    }
}
