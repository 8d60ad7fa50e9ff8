//! The derive of the `faultry` crate. Everything the derive decides is made by the
//! C++ engine in `engine/`; this crate registers the derive and carries tokens
//! across the C ABI of `engine/entry.hpp`, in the byte format described in
//! `engine/syntax/tokens.hpp`. It never looks at syntax.
//!
//! The engine's output is rebuilt one tree at a time, each made with its own
//! span. (Lexing runs of call-site tokens as text in one call saves calls but no
//! time in rustc, and rust-analyzer's proc-macro server gives tokens lexed from
//! text spans within that text instead of the call site.) Rebuilding runs inside
//! the user's compiler, and in the default profile a proc macro is built without
//! optimisation: the per-token work is written with plain indices for that.
// The generated `provide` methods use nightly's `error_generic_member_access`; the
// derive lets them do so, so that its users never need the feature gate.
#![cfg_attr(faultry_provide, feature(allow_internal_unstable))]
#![cfg_attr(faultry_provide, allow(internal_features))]

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;
use std::os::raw::c_int;
use std::panic::{catch_unwind, AssertUnwindSafe};

/// `faultry_buffer` of entry.hpp.
#[repr(C)]
struct FaultryBuffer {
    ptr: *mut u8,
    len: usize,
}

extern "C" {
    fn faultry_expand(input: *const u8, len: usize, flags: u32, out: *mut FaultryBuffer) -> c_int;
    #[cfg(feature = "bridge-tests")]
    fn faultry_echo(input: *const u8, len: usize, out: *mut FaultryBuffer) -> c_int;
    fn faultry_free(buf: *mut FaultryBuffer);
    fn faultry_buffer_size() -> usize;
}

const CALL_SITE: u32 = 0xFFFF_FFFF;
/// Only as the span a token resolves at: `Span::mixed_site()`.
const MIXED_SITE: u32 = 0xFFFF_FFFE;
const FLAG_PROVIDE: u32 = 1;

// Record tags of the wire format.
const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const OPEN: u8 = 3;
const CLOSE: u8 = 4;
// Indexed by the wire code of a delimiter.
const DELIMITERS: [Delimiter; 4] = [
    Delimiter::Parenthesis,
    Delimiter::Brace,
    Delimiter::Bracket,
    Delimiter::None,
];
/// The delimiter byte's bit for "resolved elsewhere".
const ELSEWHERE_DELIMITER: u8 = 4;
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";
/// Names that are keywords in every position: `r#` cannot be put before them.
const NEVER_RAW: [&str; 5] = ["_", "crate", "self", "Self", "super"];

const INTERNAL_ERROR: &str = "faultry: internal error in the derive engine";

#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
#[cfg_attr(faultry_provide, allow_internal_unstable(error_generic_member_access))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    // `provide` methods name `std::error::Request`, which only nightly has.
    let flags = if cfg!(faultry_provide) {
        FLAG_PROVIDE
    } else {
        0
    };
    guarded(|| {
        let (flat, output) = through_engine(input, |ptr, len, out| unsafe {
            faultry_expand(ptr, len, flags, out)
        })?;
        rebuild(&output, &flat)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Sends the tokens through the engine's decoder and encoder and expands to `true`
/// when they come back identical, spans included; else to a compile error naming
/// the first difference. For the bridge's tests.
#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_roundtrip(input: TokenStream) -> TokenStream {
    let (flat, output) = match through_engine(input.clone(), echo) {
        Some(through) => through,
        None => return compile_error("faultry_echo failed"),
    };
    match rebuild(&output, &flat) {
        Some(built) => verdict(first_difference(input, built)),
        None => compile_error("rebuilding failed"),
    }
}

/// Expands to its input after a trip through the engine's codec, so that a test
/// can run the rebuilt code.
#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_echo(input: TokenStream) -> TokenStream {
    guarded(|| {
        let (flat, output) = through_engine(input, echo)?;
        rebuild(&output, &flat)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Rebuilds hand-written engine output, a list of byte values (integers or `b'c'`),
/// with every span id standing for the call site, and expands to a string literal:
/// the rebuilt tokens as text, or "rejected". For the tests of the checks on the
/// engine's output.
#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_rebuild(input: TokenStream) -> TokenStream {
    let byte = |tree: TokenTree| {
        let text = tree.to_string();
        match text.strip_prefix("b'").and_then(|t| t.strip_suffix('\'')) {
            Some(ch) if ch.len() == 1 => Some(ch.as_bytes()[0]),
            _ => text.parse::<u8>().ok(),
        }
    };
    let bytes = match input.into_iter().map(byte).collect::<Option<Vec<u8>>>() {
        Some(bytes) => bytes,
        None => return compile_error("expected byte values"),
    };
    let text =
        rebuild(&bytes, &Flat::default()).map_or("rejected".to_owned(), |built| built.to_string());
    TokenTree::Literal(Literal::string(&text)).into()
}

/// Rebuilds its input as if the engine had written every token at the call site,
/// and expands to `true` when that gives the input's trees (kind, text, spacing,
/// delimiter), every one at the call site; else to a compile error naming the
/// first difference. For the tests of the identifiers only the compiler's own
/// tokens can be, found by their text.
#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_call_site(input: TokenStream) -> TokenStream {
    let built = flatten_at(input.clone(), true)
        .and_then(|flat| rebuild(&call_engine(&flat.bytes, echo)?, &flat));
    match built {
        Some(built) => {
            let expected = respan(input, &[Span::call_site()], &mut 0);
            verdict(first_difference(expected, built))
        }
        None => compile_error("rebuilding failed"),
    }
}

/// `__bridge_compare!("PATH"... - "SKIPPED"...; POOL...)`: runs every item that
/// derives `Error` in the `.rs` files at the paths (directories are walked; paths
/// relative to the manifest directory of the crate being compiled) through the
/// engine, with and without `provide`, rebuilds each output and checks the trees
/// against the engine's records: kind, text, spacing, delimiter, span. The files
/// are lexed by the compiler, so their tokens would all carry the call site; they
/// take the spans of the POOL tokens in turn instead, so that a token rebuilt at
/// the wrong span shows. (A file the lexer reports errors in fails the build: skip
/// it.) Expands to `(items, trees, trees at a user's span)` of the expansions
/// without `provide`, or to a compile error naming the first tree that differs
/// or a path that does not exist.
/// For the bridge's tests and its figures.
#[cfg(feature = "bridge-tests")]
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_compare(input: TokenStream) -> TokenStream {
    match compare_file(input) {
        Ok(counts) => format!("{counts:?}").parse().unwrap_or_default(),
        Err(message) => compile_error(&message),
    }
}

#[cfg(feature = "bridge-tests")]
fn echo(ptr: *const u8, len: usize, out: *mut FaultryBuffer) -> c_int {
    unsafe { faultry_echo(ptr, len, out) }
}

/// Runs `f`, and None if it panics: a `proc_macro` function that refuses its
/// arguments panics, and a panic must not escape into the compiler.
fn guarded<T>(f: impl FnOnce() -> Option<T>) -> Option<T> {
    catch_unwind(AssertUnwindSafe(f)).ok().flatten()
}

/// The flattened input and the engine's output, or None on any failure of the
/// engine call (its return code).
fn through_engine(
    input: TokenStream,
    call: impl FnOnce(*const u8, usize, *mut FaultryBuffer) -> c_int,
) -> Option<(Flat, Vec<u8>)> {
    let flat = flatten_at(input, false)?;
    let output = call_engine(&flat.bytes, call)?;
    Some((flat, output))
}

fn call_engine(
    input: &[u8],
    call: impl FnOnce(*const u8, usize, *mut FaultryBuffer) -> c_int,
) -> Option<Vec<u8>> {
    // Both sides must agree on the layout before the engine writes into it.
    if unsafe { faultry_buffer_size() } != std::mem::size_of::<FaultryBuffer>() {
        return None;
    }
    let mut out = FaultryBuffer {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    let code = call(input.as_ptr(), input.len(), &mut out);
    let result = if code != 0 {
        None
    } else if out.len == 0 {
        Some(Vec::new())
    } else if out.ptr.is_null() {
        None
    } else {
        Some(unsafe { std::slice::from_raw_parts(out.ptr, out.len) }.to_vec())
    };
    unsafe { faultry_free(&mut out) };
    result
}

/// The input as records, and what rebuilding needs to know of it.
#[derive(Default)]
struct Flat {
    bytes: Vec<u8>,
    /// Indexed by the records' span ids.
    spans: Vec<Span>,
    /// The input identifiers that `Ident::new` may refuse to make again (`$crate`,
    /// raw keywords such as `r#self`, names past ASCII): the output reuses them.
    /// In span id order.
    kept_idents: Vec<Kept>,
    /// Every record says the call site: see `flatten_at`.
    at_call_site: bool,
}

/// An identifier of the input, with its span id and where its text is in
/// `Flat::bytes`.
struct Kept {
    id: u32,
    raw: bool,
    text: std::ops::Range<usize>,
    token: Ident,
}

/// Writes one record per token tree; every span goes into `spans` and the record
/// carries its index, or with `at_call_site` says the call site, as tokens the
/// engine writes itself do (for the tests). Iterative, so deep nesting costs heap
/// rather than stack. Each record is written with one append where it can be, and
/// a token's text is written straight into the bytes.
fn flatten_at(input: TokenStream, at_call_site: bool) -> Option<Flat> {
    let mut flat = Flat {
        at_call_site,
        ..Flat::default()
    };
    let mut out = Out::new();
    // The groups around the one being walked, innermost last.
    let mut outer: Vec<proc_macro::token_stream::IntoIter> = Vec::new();
    let mut trees = input.into_iter();
    loop {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => match outer.pop() {
                Some(group) => {
                    trees = group;
                    out.put_record([CLOSE]);
                    continue;
                }
                None => break,
            },
        };
        match tree {
            TokenTree::Ident(ident) => {
                let id = flat.span(ident.span());
                let at = out.len;
                let [a, b, c, d] = le(id);
                out.put_record([IDENT, 0, a, b, c, d, 0, 0, 0, 0]);
                let start = out.len;
                write!(out, "{ident}").ok()?;
                // A raw identifier shows as `r#name`: the record has the flag and
                // the name.
                let raw =
                    out.len - start >= 2 && out.get(start) == b'r' && out.get(start + 1) == b'#';
                if raw {
                    out.bytes.copy_within(start + 2..out.len, start);
                    out.len -= 2;
                    out.bytes[at + 1] = 1;
                }
                let text = start..out.len;
                out.put_len(at + 6, out.len - start)?;
                if !can_make_ident(&out.bytes[text.clone()], raw) {
                    flat.kept_idents.push(Kept {
                        id,
                        raw,
                        text,
                        token: ident,
                    });
                }
            }
            TokenTree::Punct(punct) => {
                let ch = punct.as_char();
                if ch as u32 > 0x7F {
                    return None;
                }
                let joint = matches!(punct.spacing(), Spacing::Joint);
                let [a, b, c, d] = le(flat.span(punct.span()));
                out.put_record([PUNCT, ch as u8, joint as u8, a, b, c, d]);
            }
            TokenTree::Literal(literal) => {
                let at = out.len;
                let [a, b, c, d] = le(flat.span(literal.span()));
                out.put_record([LITERAL, a, b, c, d, 0, 0, 0, 0]);
                write!(out, "{literal}").ok()?;
                out.put_len(at + 5, out.len - (at + 9))?;
            }
            TokenTree::Group(group) => {
                // The index in DELIMITERS, without a search.
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                };
                let [a, b, c, d] = le(flat.span(group.span()));
                let [e, f, g, h] = le(flat.span(group.span_open()));
                let [i, j, k, l] = le(flat.span(group.span_close()));
                out.put_record([OPEN, delimiter, a, b, c, d, e, f, g, h, i, j, k, l]);
                outer.push(std::mem::replace(&mut trees, group.stream().into_iter()));
            }
        }
    }
    out.bytes.truncate(out.len);
    flat.bytes = out.bytes;
    Some(flat)
}

/// The little-endian bytes of a u32, without a call per byte.
#[inline(always)]
fn le(n: u32) -> [u8; 4] {
    [n as u8, (n >> 8) as u8, (n >> 16) as u8, (n >> 24) as u8]
}

/// The records being written: `bytes[..len]`, and zeros to write over. Unoptimised,
/// `Vec::push` and `extend_from_slice` make several calls each; this makes one
/// copy per record.
struct Out {
    bytes: Vec<u8>,
    len: usize,
    /// Where `bytes` starts.
    base: *mut u8,
}

impl Out {
    fn new() -> Out {
        let mut bytes = Vec::new();
        Out {
            base: bytes.as_mut_ptr(),
            bytes,
            len: 0,
        }
    }

    /// Makes room for `n` more bytes; returns where they go. Unoptimised, indexing
    /// the vector costs several calls and checks; this keeps its start.
    #[inline(always)]
    fn room(&mut self, n: usize) -> *mut u8 {
        let end = self.len + n;
        if end > self.bytes.len() {
            // Not `resize`: unoptimised, it writes the zeros one at a time.
            let mut grown = vec![0; (2 * self.bytes.len()).max(end).max(4096)];
            grown[..self.len].copy_from_slice(&self.bytes[..self.len]);
            self.bytes = grown;
            self.base = self.bytes.as_mut_ptr();
        }
        self.base.wrapping_add(self.len)
    }

    fn put(&mut self, text: &[u8]) {
        let at = self.room(text.len());
        // SAFETY: `room` made room for the text. (Not `copy_nonoverlapping`:
        // unoptimised, its check that the two do not overlap costs more than the
        // copy.)
        unsafe { std::ptr::copy(text.as_ptr(), at, text.len()) };
        self.len += text.len();
    }

    /// A record's fixed part: unoptimised, one store instead of a copy's calls.
    #[inline(always)]
    fn put_record<const N: usize>(&mut self, record: [u8; N]) {
        let at = self.room(N);
        // SAFETY: `room` made room for N bytes, and an array of bytes needs no
        // alignment.
        unsafe { *(at as *mut [u8; N]) = record };
        self.len += N;
    }

    /// Writes a text's length at `at`, in a record already written. None past u32.
    fn put_len(&mut self, at: usize, len: usize) -> Option<()> {
        if len > u32::MAX as usize || at + 4 > self.len {
            return None;
        }
        // SAFETY: within the bytes written, checked.
        unsafe { *(self.base.wrapping_add(at) as *mut [u8; 4]) = le(len as u32) };
        Some(())
    }

    /// A byte written.
    #[inline(always)]
    fn get(&self, at: usize) -> u8 {
        if at < self.len {
            // SAFETY: within the bytes written, checked.
            unsafe { *self.base.wrapping_add(at) }
        } else {
            0
        }
    }
}

/// A token's Display output.
impl std::fmt::Write for Out {
    fn write_str(&mut self, text: &str) -> std::fmt::Result {
        self.put(text.as_bytes());
        Ok(())
    }
}

impl Flat {
    /// Keeps the span; returns the id its record carries.
    #[inline(always)]
    fn span(&mut self, span: Span) -> u32 {
        let id = self.spans.len();
        self.spans.push(span);
        if self.at_call_site || id >= MIXED_SITE as usize {
            CALL_SITE
        } else {
            id as u32
        }
    }

    fn kept_text(&self, kept: &Kept) -> &[u8] {
        &self.bytes[kept.text.clone()]
    }

    /// The kept identifier with this span id and text. The call site is no input
    /// token's id.
    fn kept_at(&self, id: u32, raw: bool, text: &str) -> Option<&Ident> {
        if id == CALL_SITE {
            return None;
        }
        let at = self.kept_idents.binary_search_by_key(&id, |k| k.id).ok()?;
        let k = &self.kept_idents[at];
        (k.raw == raw && self.kept_text(k) == text.as_bytes()).then_some(&k.token)
    }
}

// Character classes of ASCII, for the checks on the engine's output.
const PUNCT_CHAR: u8 = 1;
const IDENT_START: u8 = 2;
const IDENT_CHAR: u8 = 4;
// A static, not a const: an unoptimised build would copy a const table per use.
static CLASSES: [u8; 256] = classes();

const fn classes() -> [u8; 256] {
    let mut table = [0; 256];
    let punct = PUNCT_CHARS.as_bytes();
    let mut i = 0;
    while i < punct.len() {
        table[punct[i] as usize] = PUNCT_CHAR;
        i += 1;
    }
    let mut b = 0;
    while b < 128 {
        let c = b as u8;
        if c.is_ascii_alphabetic() || c == b'_' {
            table[b] = IDENT_START | IDENT_CHAR;
        } else if c.is_ascii_digit() {
            table[b] = IDENT_CHAR;
        }
        b += 1;
    }
    table
}

/// Whether `Ident::new` (or `new_raw`) surely accepts the name. Names past ASCII
/// are left to the compiler's own check.
fn can_make_ident(name: &[u8], raw: bool) -> bool {
    let mut rest = match name {
        [first, rest @ ..] if CLASSES[*first as usize] & IDENT_START != 0 => rest,
        _ => return false,
    };
    // Four at a time: unoptimised, each turn of a loop costs.
    while let [a, b, c, d, ref tail @ ..] = *rest {
        let all =
            CLASSES[a as usize] & CLASSES[b as usize] & CLASSES[c as usize] & CLASSES[d as usize];
        if all & IDENT_CHAR == 0 {
            return false;
        }
        rest = tail;
    }
    while let [c, ref tail @ ..] = *rest {
        if CLASSES[c as usize] & IDENT_CHAR == 0 {
            return false;
        }
        rest = tail;
    }
    !(raw && NEVER_RAW.iter().any(|never| never.as_bytes() == name))
}

/// `<[u8]>::is_ascii`, which an unoptimised build would compile a vectorised copy
/// of into this crate.
fn is_ascii(mut text: &[u8]) -> bool {
    while let [c, ref tail @ ..] = *text {
        if c > 0x7F {
            return false;
        }
        text = tail;
    }
    true
}

/// The literal with this text when one of `Literal`'s constructors makes it, the
/// same token as lexing the text gives and cheaper (no call into the lexer): an
/// unsuffixed decimal integer below 10^9, a string of printable ASCII without
/// escapes or quotes.
fn plain_literal(text: &[u8]) -> Option<Literal> {
    match *text {
        [b'"', ref inner @ .., b'"'] => {
            let mut rest = inner;
            while let [c, ref tail @ ..] = *rest {
                if !matches!(c, b' '..=b'~') || c == b'"' || c == b'\\' || c == b'\'' {
                    return None;
                }
                rest = tail;
            }
            // SAFETY: ASCII, just checked.
            Some(Literal::string(unsafe {
                std::str::from_utf8_unchecked(inner)
            }))
        }
        [b'0'] => Some(Literal::u32_unsuffixed(0)),
        [b'1'..=b'9', ..] if text.len() < 10 => {
            let (mut n, mut rest) = (0u32, text);
            while let [c, ref tail @ ..] = *rest {
                if !c.is_ascii_digit() {
                    return None;
                }
                n = n * 10 + (c - b'0') as u32;
                rest = tail;
            }
            Some(Literal::u32_unsuffixed(n))
        }
        _ => None,
    }
}

/// One record of the engine's output, decoded. Plain integers, as the rebuild
/// runs at whatever optimisation the user's profile gives proc macros (none, by
/// default), where every small call and iterator costs.
#[derive(Clone, Copy)]
struct Rec<'b> {
    tag: u8,
    /// Ident: raw; punct: joint.
    flag: bool,
    /// Punct: the character; open: the delimiter's wire code.
    ch: u8,
    /// The token resolves names as at `resolved_at`: the engine wrote it at a
    /// user's token (`self`, pattern bindings, a field's binding).
    elsewhere: bool,
    /// Ident: `Ident::new` surely accepts it.
    valid_ident: bool,
    span: u32,
    resolved_at: u32,
    /// Ident, literal: the text, UTF-8.
    text: &'b [u8],
}

/// A little-endian u32.
#[inline(always)]
fn le32(a: u8, b: u8, c: u8, d: u8) -> u32 {
    a as u32 | (b as u32) << 8 | (c as u32) << 16 | (d as u32) << 24
}

/// Decodes the record at the front of `rest` and moves `rest` past it. None on
/// anything malformed but the nesting of groups, which is the caller's to check.
/// Written for unoptimised builds: slice patterns take a record's bytes without a
/// bounds check or call per byte.
fn next_rec<'b>(rest: &mut &'b [u8]) -> Option<Rec<'b>> {
    let mut rec = Rec {
        tag: CLOSE,
        flag: false,
        ch: 0,
        elsewhere: false,
        valid_ident: false,
        span: CALL_SITE,
        resolved_at: CALL_SITE,
        text: &[],
    };
    // The tag, then: punctuation's character and flags byte (bit 0 joint); an
    // identifier's flags byte (bit 0 raw); the delimiter of an open. Either byte
    // says whether the span that the token resolves names at comes next.
    let (elsewhere, mut at) = match **rest {
        [CLOSE, ref tail @ ..] => {
            *rest = tail;
            return Some(rec);
        }
        [PUNCT, ch, flags, ref tail @ ..] => {
            if CLASSES[ch as usize] & PUNCT_CHAR == 0 || flags > 3 {
                return None;
            }
            rec.ch = ch;
            rec.flag = flags & 1 != 0;
            (flags & 2 != 0, tail)
        }
        [IDENT, flags, ref tail @ ..] => {
            if flags > 3 {
                return None;
            }
            rec.flag = flags & 1 != 0;
            (flags & 2 != 0, tail)
        }
        [OPEN, delimiter, ref tail @ ..] => {
            rec.ch = delimiter & !ELSEWHERE_DELIMITER;
            if rec.ch as usize >= DELIMITERS.len() {
                return None;
            }
            (delimiter & ELSEWHERE_DELIMITER != 0, tail)
        }
        [LITERAL, ref tail @ ..] => (false, tail),
        _ => return None,
    };
    rec.tag = rest[0];
    if elsewhere {
        match *at {
            [a, b, c, d, ref tail @ ..] => {
                rec.elsewhere = true;
                rec.resolved_at = le32(a, b, c, d);
                at = tail;
            }
            _ => return None,
        }
    }
    match *at {
        [a, b, c, d, ref tail @ ..] => {
            rec.span = le32(a, b, c, d);
            at = tail;
        }
        _ => return None,
    }
    if rec.tag == OPEN {
        // A rebuilt group has one span; the delimiters' own ids are not used.
        match *at {
            [_, _, _, _, _, _, _, _, ref tail @ ..] => at = tail,
            _ => return None,
        }
    } else if rec.tag != PUNCT {
        let len = match *at {
            [a, b, c, d, ref tail @ ..] => {
                at = tail;
                le32(a, b, c, d) as usize
            }
            _ => return None,
        };
        if len > at.len() {
            return None;
        }
        // Two range indexings cost a quarter of one `split_at`, unoptimised.
        let text = &at[..len];
        at = &at[len..];
        rec.text = text;
        // An identifier of ASCII letters is UTF-8 without looking again.
        rec.valid_ident = rec.tag == IDENT && can_make_ident(text, rec.flag);
        if !rec.valid_ident && std::str::from_utf8(text).is_err() {
            return None;
        }
    }
    *rest = at;
    Some(rec)
}

/// The engine's output as records, groups checked to match. None on anything
/// malformed.
#[cfg(feature = "bridge-tests")]
fn decode(bytes: &[u8]) -> Option<Vec<Rec<'_>>> {
    let (mut recs, mut depth, mut rest) = (Vec::new(), 0usize, bytes);
    while !rest.is_empty() {
        let rec = next_rec(&mut rest)?;
        if rec.tag == OPEN {
            depth += 1;
        } else if rec.tag == CLOSE {
            depth = depth.checked_sub(1)?;
        }
        recs.push(rec);
    }
    (depth == 0).then_some(recs)
}

/// The inverse of `flatten_at`, for the engine's output: one constructor per
/// tree, made as its record is decoded. None on anything malformed.
// Unoptimised, each `?` is a call: the loop matches instead.
#[allow(clippy::question_mark)]
fn rebuild(bytes: &[u8], flat: &Flat) -> Option<TokenStream> {
    let mut builder = Builder {
        flat,
        call_site: Span::call_site(),
        kept_by_text: Vec::new(),
    };
    // The trees of the open groups, outermost first; the stream itself is the
    // outermost, and is never closed.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(bytes.len() / 8);
    // The open groups, innermost last: where their trees start in `trees`, the
    // delimiter, the span (None for the call site, which a new group has anyway).
    let mut open: Vec<(usize, Delimiter, Option<Span>)> = Vec::new();
    let mut rest = bytes;
    loop {
        // One match on the front: punctuation at the call site, the commonest
        // record, and an identifier at the call site that `Ident::new` surely
        // accepts, the next commonest, are made without a call of ours.
        match *rest {
            [] => break,
            [PUNCT, ch, flags @ 0..=1, 0xFF, 0xFF, 0xFF, 0xFF, ref tail @ ..]
                if CLASSES[ch as usize] & PUNCT_CHAR != 0 =>
            {
                let spacing = if flags == 1 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                trees.push(TokenTree::Punct(Punct::new(ch as char, spacing)));
                rest = tail;
                continue;
            }
            [IDENT, flags @ 0..=1, 0xFF, 0xFF, 0xFF, 0xFF, a, b, c, d, ref tail @ ..] => {
                let len = le32(a, b, c, d) as usize;
                let raw = flags == 1;
                if len <= tail.len() {
                    let name = &tail[..len];
                    if can_make_ident(name, raw) {
                        // SAFETY: ASCII, just checked.
                        let name = unsafe { std::str::from_utf8_unchecked(name) };
                        let ident = if raw {
                            Ident::new_raw(name, builder.call_site)
                        } else {
                            Ident::new(name, builder.call_site)
                        };
                        trees.push(TokenTree::Ident(ident));
                        rest = &tail[len..];
                        continue;
                    }
                }
            }
            _ => {}
        }
        let rec = match next_rec(&mut rest) {
            Some(rec) => rec,
            None => return None,
        };
        let tree = match rec.tag {
            PUNCT => {
                let spacing = if rec.flag {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(rec.ch as char, spacing);
                if let Some(span) = builder.span(&rec) {
                    punct.set_span(span);
                }
                TokenTree::Punct(punct)
            }
            IDENT => match builder.ident(&rec) {
                Some(ident) => TokenTree::Ident(ident),
                None => return None,
            },
            LITERAL => match builder.literal(&rec) {
                Some(literal) => TokenTree::Literal(literal),
                None => return None,
            },
            OPEN => {
                // `next_rec` checked the index.
                let delimiter = DELIMITERS[usize::from(rec.ch)];
                open.push((trees.len(), delimiter, builder.span(&rec)));
                continue;
            }
            _ => {
                let (start, delimiter, span) = match open.pop() {
                    Some(group) => group,
                    None => return None,
                };
                let mut group = Group::new(delimiter, Closing::new(&mut trees, start).collect());
                if let Some(span) = span {
                    group.set_span(span);
                }
                TokenTree::Group(group)
            }
        };
        trees.push(tree);
    }
    if !open.is_empty() {
        return None;
    }
    Some(Closing::new(&mut trees, 0).collect())
}

/// The trees of a group being closed, moved out of the end of the stack of trees.
/// `Vec::drain` and the default `fold` make several calls per tree when
/// unoptimised; this `fold` makes none but the consumer's.
struct Closing<'t> {
    trees: &'t mut Vec<TokenTree>,
    start: usize,
}

impl<'t> Closing<'t> {
    /// Never panics: past the end is nothing.
    fn new(trees: &'t mut Vec<TokenTree>, start: usize) -> Self {
        let start = start.min(trees.len());
        Closing { trees, start }
    }
}

impl Iterator for Closing<'_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.start < self.trees.len() {
            let tree = self.trees.remove(self.start);
            Some(tree)
        } else {
            None
        }
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        let n = self.trees.len() - self.start;
        (n, Some(n))
    }

    fn fold<B, F: FnMut(B, TokenTree) -> B>(self, init: B, mut f: F) -> B {
        let (mut acc, end) = (init, self.trees.len());
        // SAFETY: the trees at start..end are moved out one by one and the vector
        // forgets them first: were `f` to panic, the rest would leak, and none is
        // dropped twice.
        unsafe {
            self.trees.set_len(self.start);
            let base = self.trees.as_ptr();
            let mut at = self.start;
            while at < end {
                acc = f(acc, std::ptr::read(base.add(at)));
                at += 1;
            }
        }
        acc
    }
}

struct Builder<'a> {
    flat: &'a Flat,
    call_site: Span,
    /// The kept identifiers found by text so far: (raw, text, index).
    kept_by_text: Vec<(bool, &'a [u8], usize)>,
}

impl<'a> Builder<'a> {
    /// The span a record asks for; None for the call site itself.
    fn span(&self, rec: &Rec) -> Option<Span> {
        if rec.elsewhere {
            Some(
                self.span_of(rec.span)
                    .resolved_at(self.span_of(rec.resolved_at)),
            )
        } else if rec.span == CALL_SITE {
            None
        } else {
            Some(self.span_of(rec.span))
        }
    }

    fn span_of(&self, id: u32) -> Span {
        let spans: &[Span] = &self.flat.spans;
        if id == MIXED_SITE {
            Span::mixed_site()
        } else if (id as usize) < spans.len() {
            spans[id as usize]
        } else {
            self.call_site
        }
    }

    fn text_of(&self, rec: &Rec<'a>) -> &'a str {
        // SAFETY: `next_rec` made sure that the text is UTF-8.
        unsafe { std::str::from_utf8_unchecked(rec.text) }
    }

    fn literal(&self, rec: &Rec<'a>) -> Option<Literal> {
        let mut literal = match plain_literal(rec.text) {
            Some(literal) => literal,
            None => {
                // Text that does not lex (an unterminated string) is also reported
                // by the compiler's lexer itself: no crash, one more error.
                let text = self.text_of(rec);
                guarded(|| text.parse::<Literal>().ok())?
            }
        };
        if let Some(span) = self.span(rec) {
            literal.set_span(span);
        }
        Some(literal)
    }

    /// Makes an identifier. One `Ident::new` cannot make (`$crate`, `r#self`, a name
    /// it refuses) is the compiler's own token from the input, found by span id or
    /// else by its text, and moved to the span asked for.
    fn ident(&mut self, rec: &Rec) -> Option<Ident> {
        let (raw, name) = (rec.flag, self.text_of(rec));
        let wanted = match self.span(rec) {
            Some(span) => span,
            None => self.call_site,
        };
        if rec.valid_ident {
            return Some(if raw {
                Ident::new_raw(name, wanted)
            } else {
                Ident::new(name, wanted)
            });
        }
        let make = || {
            Some(if raw {
                Ident::new_raw(name, wanted)
            } else {
                Ident::new(name, wanted)
            })
        };
        if let Some(ident) = self.flat.kept_at(rec.span, raw, name) {
            let mut ident = ident.clone();
            if rec.elsewhere {
                ident.set_span(wanted);
            }
            return Some(ident);
        }
        // Past ASCII only the compiler can tell; it panics on a name it refuses.
        if !is_ascii(name.as_bytes()) {
            if let Some(ident) = guarded(make) {
                return Some(ident);
            }
        }
        // Else only an input token can be the one asked for: engine output that is
        // none is bad.
        let mut ident = self.kept_with_text(raw, name)?.clone();
        ident.set_span(wanted);
        Some(ident)
    }

    /// The first kept identifier with this text. Found ones are remembered: there
    /// are few distinct texts (`$crate`, five raw keywords, names the compiler has
    /// already reported), however many identifiers are kept.
    fn kept_with_text(&mut self, raw: bool, name: &str) -> Option<&'a Ident> {
        let flat = self.flat;
        let name = name.as_bytes();
        let found = self
            .kept_by_text
            .iter()
            .find(|&&(r, text, _)| r == raw && text == name);
        let at = match found {
            Some(&(_, _, at)) => at,
            None => {
                let at = flat
                    .kept_idents
                    .iter()
                    .position(|kept| kept.raw == raw && flat.kept_text(kept) == name)?;
                self.kept_by_text
                    .push((raw, flat.kept_text(&flat.kept_idents[at]), at));
                at
            }
        };
        Some(&flat.kept_idents[at].token)
    }
}

fn compile_error(message: &str) -> TokenStream {
    // Debug formatting of a str is a valid string literal.
    format!("::core::compile_error! {{ {message:?} }}")
        .parse()
        .unwrap_or_default()
}

/// `true`, or a compile error with the difference found.
#[cfg(feature = "bridge-tests")]
fn verdict(difference: Option<String>) -> TokenStream {
    match difference {
        None => "true".parse().unwrap_or_default(),
        Some(difference) => compile_error(&difference),
    }
}

/// How a token tree looks, for the bridge's tests: kind, text, spacing, delimiter
/// and span (a span's Debug form identifies it).
#[cfg(feature = "bridge-tests")]
fn describe(tree: &TokenTree) -> String {
    let shape = match tree {
        TokenTree::Ident(ident) => format!("identifier `{ident}`"),
        TokenTree::Punct(punct) => format!("punct `{}` {:?}", punct.as_char(), punct.spacing()),
        TokenTree::Literal(literal) => format!("literal `{literal}`"),
        TokenTree::Group(group) => format!("group {:?}", group.delimiter()),
    };
    format!("{shape} at {:?}", tree.span())
}

#[cfg(feature = "bridge-tests")]
fn first_difference(expected: TokenStream, actual: TokenStream) -> Option<String> {
    let mut open = vec![(expected.into_iter(), actual.into_iter())];
    while let Some((expected, actual)) = open.last_mut() {
        let (want, got) = match (expected.next(), actual.next()) {
            (None, None) => {
                open.pop();
                continue;
            }
            (Some(want), None) => return Some(format!("lost {}", describe(&want))),
            (None, Some(got)) => return Some(format!("extra {}", describe(&got))),
            (Some(want), Some(got)) => (want, got),
        };
        let (want_text, got_text) = (describe(&want), describe(&got));
        if want_text != got_text {
            return Some(format!("expected {want_text}, got {got_text}"));
        }
        if let (TokenTree::Group(want), TokenTree::Group(got)) = (want, got) {
            open.push((want.stream().into_iter(), got.stream().into_iter()));
        }
    }
    None
}

/// What the records of the engine's output say the trees are, in `describe`'s
/// words with spans, a group before its contents and "end" after them.
#[cfg(feature = "bridge-tests")]
fn describe_records(bytes: &[u8], flat: &Flat) -> Option<Vec<String>> {
    let builder = Builder {
        flat,
        call_site: Span::call_site(),
        kept_by_text: Vec::new(),
    };
    let describe_rec = |rec: &Rec| {
        let shape = match rec.tag {
            IDENT => format!(
                "identifier `{}{}`",
                if rec.flag { "r#" } else { "" },
                builder.text_of(rec)
            ),
            PUNCT => {
                let spacing = if rec.flag {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                format!("punct `{}` {spacing:?}", char::from(rec.ch))
            }
            LITERAL => format!("literal `{}`", builder.text_of(rec)),
            OPEN => format!("group {:?}", DELIMITERS[usize::from(rec.ch)]),
            _ => return "end".to_owned(),
        };
        let span = builder.span(rec).unwrap_or_else(Span::call_site);
        format!("{shape} at {span:?}")
    };
    Some(decode(bytes)?.iter().map(describe_rec).collect())
}

/// `describe_records` of the trees themselves.
#[cfg(feature = "bridge-tests")]
fn describe_trees(stream: TokenStream, out: &mut Vec<String>) {
    for tree in stream {
        out.push(describe(&tree));
        if let TokenTree::Group(group) = tree {
            describe_trees(group.stream(), out);
            out.push("end".to_owned());
        }
    }
}

/// The descriptions without the spans of punctuation joint to the next, and of
/// the next: the compiler glues such marks into one token and splits it again,
/// with spans of its own making. (Those are checked where the marks' spans are
/// adjacent, by the round trips.)
#[cfg(feature = "bridge-tests")]
fn unglued(mut descriptions: Vec<String>) -> Vec<String> {
    let mut after_joint = false;
    for description in &mut descriptions {
        let joint = description.starts_with("punct") && description.contains(" Joint at ");
        if joint || (after_joint && description.starts_with("punct")) {
            if let Some(at) = description.find(" at ") {
                description.truncate(at);
            }
        }
        after_joint = joint;
    }
    descriptions
}

/// `__bridge_compare!`'s work: (items, output trees, trees at a user's span).
#[cfg(feature = "bridge-tests")]
fn compare_file(input: TokenStream) -> Result<(usize, usize, usize), String> {
    let mut paths = Vec::new();
    let mut skipped = Vec::new();
    let mut pool = Vec::new();
    let mut skip = false;
    let mut in_pool = false;
    for tree in input {
        match tree {
            _ if in_pool => pool.push(tree.span()),
            TokenTree::Punct(p) if p.as_char() == ';' => in_pool = true,
            TokenTree::Punct(p) if p.as_char() == '-' => skip = true,
            TokenTree::Literal(path) => {
                let path = path.to_string().trim_matches('"').to_owned();
                if std::mem::replace(&mut skip, false) {
                    skipped.push(path);
                } else {
                    paths.push(path);
                }
            }
            _ => return Err("expected file names, then `;` and tokens for spans".to_owned()),
        }
    }
    if pool.is_empty() {
        return Err("expected tokens whose spans the files' tokens take".to_owned());
    }
    let root = std::path::PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").unwrap_or_default());
    // A path that names nothing would compare nothing, unnoticed.
    for path in paths.iter().chain(&skipped) {
        if !root.join(path).exists() {
            return Err(format!("{} does not exist", root.join(path).display()));
        }
    }
    let mut files = Vec::new();
    for path in &paths {
        files.push(root.join(path));
    }
    let mut items = Vec::new();
    let mut next = 0;
    while let Some(path) = files.pop() {
        if skipped.iter().any(|skip| root.join(skip) == path) {
            continue;
        }
        if let Ok(entries) = std::fs::read_dir(&path) {
            for entry in entries.flatten() {
                files.push(entry.path());
            }
            continue;
        }
        if path.extension() != Some(std::ffi::OsStr::new("rs")) {
            continue;
        }
        let source = std::fs::read_to_string(&path).map_err(|e| e.to_string())?;
        let file: TokenStream = match source.parse() {
            Ok(file) => file,
            Err(_) => return Err(format!("{} does not lex", path.display())),
        };
        derive_items(respan(file, &pool, &mut next), &mut items);
    }
    let (mut trees, mut at_user_spans) = (0, 0);
    for item in &items {
        for flags in [0, FLAG_PROVIDE] {
            let (flat, output) = through_engine(item.clone(), |ptr, len, out| unsafe {
                faultry_expand(ptr, len, flags, out)
            })
            .ok_or("the engine failed")?;
            let failed = || format!("rebuilding failed, in the expansion of\n{item}");
            let expected = describe_records(&output, &flat).ok_or_else(failed)?;
            let mut got = Vec::new();
            describe_trees(rebuild(&output, &flat).ok_or_else(failed)?, &mut got);
            let (expected, got) = (unglued(expected), unglued(got));
            let differs =
                (0..expected.len().max(got.len())).find(|&i| expected.get(i) != got.get(i));
            if let Some(i) = differs {
                return Err(format!(
                    "tree {i}: the records say {:?}, rebuilt as {:?}, in the expansion of\n{item}",
                    expected.get(i),
                    got.get(i)
                ));
            }
            if flags == 0 {
                let recs = decode(&output).unwrap_or_default();
                let recs = recs.iter().filter(|rec| rec.tag != CLOSE);
                trees += recs.clone().count();
                at_user_spans += recs.filter(|rec| rec.span != CALL_SITE).count();
            }
        }
    }
    Ok((items.len(), trees, at_user_spans))
}

/// The tokens with the pool's spans in turn, every token its own.
#[cfg(feature = "bridge-tests")]
fn respan(stream: TokenStream, pool: &[Span], next: &mut usize) -> TokenStream {
    stream
        .into_iter()
        .map(|mut tree| {
            *next += 1;
            let span = pool[*next % pool.len()];
            if let TokenTree::Group(group) = &tree {
                let stream = respan(group.stream(), pool, next);
                tree = TokenTree::Group(Group::new(group.delimiter(), stream));
            }
            tree.set_span(span);
            tree
        })
        .collect()
}

/// The items of a file that derive `Error`, each without its derive attribute, as
/// the compiler hands them to the derive; modules are looked into. An item ends at
/// its first brace group or `;`: enough for the files of the tests.
#[cfg(feature = "bridge-tests")]
fn derive_items(stream: TokenStream, items: &mut Vec<TokenStream>) {
    let is_punct = |tree: &TokenTree, ch| matches!(tree, TokenTree::Punct(p) if p.as_char() == ch);
    let is_derive = |tree: &TokenTree| match tree {
        TokenTree::Group(group) if group.delimiter() == Delimiter::Bracket => {
            let mut attr = group.stream().into_iter();
            matches!(attr.next(), Some(TokenTree::Ident(i)) if i.to_string() == "derive")
                && matches!(attr.next(), Some(TokenTree::Group(g))
                    if g.stream().into_iter().any(|t| t.to_string() == "Error"))
        }
        _ => false,
    };
    let mut item: Vec<TokenTree> = Vec::new();
    for tree in stream {
        if item.is_empty() && is_punct(&tree, ';') {
            continue;
        }
        let ends = is_punct(&tree, ';')
            || matches!(&tree, TokenTree::Group(g) if g.delimiter() == Delimiter::Brace);
        item.push(tree);
        if !ends {
            continue;
        }
        let derive_at =
            (1..item.len()).find(|&i| is_punct(&item[i - 1], '#') && is_derive(&item[i]));
        if let Some(at) = derive_at {
            item.drain(at - 1..=at);
            items.push(item.drain(..).collect());
        } else if item.iter().any(|t| t.to_string() == "mod") {
            if let Some(TokenTree::Group(body)) = item.pop() {
                derive_items(body.stream(), items);
            }
        }
        item.clear();
    }
}
