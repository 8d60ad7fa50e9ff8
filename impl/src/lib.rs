//! The derive of the `faultry` crate. Everything the derive decides is made by the
//! C++ engine in `engine/`; this crate registers the derive and carries tokens
//! across the C ABI of `engine/entry.hpp`, in the byte format described in
//! `engine/syntax/tokens.hpp`. It never looks at syntax.
//!
//! Rebuilding the engine's output runs inside the user's compiler, and in the
//! default profile a proc macro is built without optimisation: the per-token work
//! here is written with plain indices and few calls for that. Most of the output
//! is the derive's own tokens at the call site; runs of those go over as text, all
//! lexed in one call, and only tokens that carry a user's span (or resolve names
//! elsewhere) are made one by one.
// The generated `provide` methods use nightly's `error_generic_member_access`; the
// derive lets them do so, so that its users never need the feature gate.
#![cfg_attr(faultry_provide, feature(allow_internal_unstable))]
#![cfg_attr(faultry_provide, allow(internal_features))]

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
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
    fn faultry_echo(input: *const u8, len: usize, out: *mut FaultryBuffer) -> c_int;
    fn faultry_free(buf: *mut FaultryBuffer);
    fn faultry_buffer_size() -> usize;
}

const CALL_SITE: u32 = 0xFFFF_FFFF;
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
const INTEGER_SUFFIXES: [&str; 12] = [
    "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128", "isize",
];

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
        rebuild(&output, &flat, Mode::PerToken).map(|built| built.stream)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Sends the tokens through the engine's decoder and encoder and expands to `true`
/// when they come back identical, spans included, by either way of rebuilding;
/// else to a compile error naming the first difference. For the bridge's tests.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_roundtrip(input: TokenStream) -> TokenStream {
    let result = || {
        let (flat, output) = through_engine(input.clone(), echo).ok_or("faultry_echo failed")?;
        for mode in [Mode::Batched, Mode::PerToken] {
            let built = rebuild(&output, &flat, mode).ok_or("rebuilding failed")?;
            if let Some(difference) = first_difference(input.clone(), built.stream, true) {
                return Err(format!("{mode:?}: {difference}"));
            }
        }
        Ok(())
    };
    match result() {
        Ok(()) => "true".parse().unwrap_or_default(),
        Err(difference) => compile_error(&difference),
    }
}

/// Expands to its input after a trip through the engine's codec, so that a test
/// can run the rebuilt code.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_echo(input: TokenStream) -> TokenStream {
    guarded(|| {
        let (flat, output) = through_engine(input, echo)?;
        rebuild(&output, &flat, Mode::Batched).map(|built| built.stream)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Rebuilds hand-written engine output, a list of byte values (integers or `b'c'`),
/// with every span id standing for the call site, and expands to a string literal:
/// the rebuilt tokens as text, or "rejected", or "differs: ..." when the two ways of
/// rebuilding disagree. For the tests of the checks on the engine's output.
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
    let flat = Flat::default();
    let batched = rebuild(&bytes, &flat, Mode::Batched);
    let per_token = rebuild(&bytes, &flat, Mode::PerToken);
    let text = match (batched, per_token) {
        (None, None) => "rejected".to_owned(),
        (Some(batched), Some(per_token)) => {
            let text = batched.stream.to_string();
            match first_difference(per_token.stream, batched.stream, true) {
                Some(difference) => format!("differs: {difference}"),
                None => text,
            }
        }
        (Some(_), None) => "differs: rejected per token only".to_owned(),
        (None, Some(_)) => "differs: rejected as a batch only".to_owned(),
    };
    TokenTree::Literal(Literal::string(&text)).into()
}

/// Rebuilds its input as if the engine had written every token at the call site,
/// both ways, and expands to `true` when both give the input's trees (kind, text,
/// spacing, delimiter) and agree on every span; else to a compile error naming
/// the first difference. For the tests of the text runs.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_call_site(input: TokenStream) -> TokenStream {
    let result = || {
        let flat = flatten_at(input.clone(), true).ok_or("flattening failed")?;
        let output = call_engine(&flat.bytes, echo).ok_or("faultry_echo failed")?;
        let batched = rebuild(&output, &flat, Mode::Batched).ok_or("batching failed")?;
        let per_token = rebuild(&output, &flat, Mode::PerToken).ok_or("rebuilding failed")?;
        if let Some(difference) = first_difference(input.clone(), batched.stream.clone(), false) {
            return Err(format!("batched: {difference}"));
        }
        match first_difference(per_token.stream, batched.stream, true) {
            Some(difference) => Err(format!("per token and batched: {difference}")),
            None => Ok(()),
        }
    };
    match result() {
        Ok(()) => "true".parse().unwrap_or_default(),
        Err(difference) => compile_error(&difference),
    }
}

/// `__bridge_compare!("PATH"... - "SKIPPED"...; POOL...)`: runs every item that
/// derives `Error` in the `.rs` files at the paths (directories are walked; paths
/// relative to the manifest directory of the crate being compiled) through the
/// engine, with and without `provide`, and rebuilds each output both ways. The
/// files are lexed by the compiler, so their tokens would all carry the call site;
/// they take the spans of the POOL tokens in turn instead, so that a token rebuilt
/// at the wrong span shows. (A file the lexer reports errors in fails the build:
/// skip it.) Expands to `(items, trees, calls per token, calls batched)`, or to a
/// compile error naming the first tree where the two ways differ. For the
/// bridge's tests and its call count.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_compare(input: TokenStream) -> TokenStream {
    match compare_file(input) {
        Ok(counts) => format!("{counts:?}").parse().unwrap_or_default(),
        Err(message) => compile_error(&message),
    }
}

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
    let flat = flatten(input)?;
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
    kept_idents: Vec<Kept<Ident>>,
    /// The input literals: a literal the engine copies unchanged is the input's
    /// own token again, without lexing its text once more. In span id order.
    literals: Vec<Kept<Literal>>,
    /// Every record says the call site: see `flatten_at`.
    at_call_site: bool,
}

/// A token of the input, with its span id and where its text is in `Flat::bytes`.
struct Kept<T> {
    id: u32,
    raw: bool,
    text: std::ops::Range<usize>,
    token: T,
}

/// Writes one record per token tree; every span goes into `spans` and the record
/// carries its index. Iterative, so deep nesting costs heap rather than stack.
fn flatten(input: TokenStream) -> Option<Flat> {
    flatten_at(input, false)
}

/// `flatten`; with `at_call_site`, every record says the call site, as tokens the
/// engine writes itself do (for the tests of the text runs).
fn flatten_at(input: TokenStream, at_call_site: bool) -> Option<Flat> {
    let mut flat = Flat {
        at_call_site,
        ..Flat::default()
    };
    // The open groups, innermost last.
    let mut open = vec![input.into_iter()];
    while let Some(trees) = open.last_mut() {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => {
                open.pop();
                if !open.is_empty() {
                    flat.bytes.push(CLOSE);
                }
                continue;
            }
        };
        match tree {
            TokenTree::Ident(ident) => {
                let name = ident.to_string();
                let (raw, name) = match name.strip_prefix("r#") {
                    Some(bare) => (true, bare),
                    None => (false, name.as_str()),
                };
                flat.bytes.extend_from_slice(&[IDENT, u8::from(raw)]);
                let id = flat.span(ident.span());
                let text = flat.text(name)?;
                if !can_make_ident(name.as_bytes(), raw) {
                    flat.kept_idents.push(Kept {
                        id,
                        raw,
                        text,
                        token: ident,
                    });
                }
            }
            TokenTree::Punct(punct) => {
                let joint = punct.spacing() == Spacing::Joint;
                flat.bytes.extend_from_slice(&[
                    PUNCT,
                    u8::try_from(punct.as_char()).ok()?,
                    u8::from(joint),
                ]);
                flat.span(punct.span());
            }
            TokenTree::Literal(literal) => {
                flat.bytes.push(LITERAL);
                let id = flat.span(literal.span());
                let text = flat.text(&literal.to_string())?;
                flat.literals.push(Kept {
                    id,
                    raw: false,
                    text,
                    token: literal,
                });
            }
            TokenTree::Group(group) => {
                let delimiter = DELIMITERS.iter().position(|&d| d == group.delimiter())?;
                flat.bytes.extend_from_slice(&[OPEN, delimiter as u8]);
                flat.span(group.span());
                flat.span(group.span_open());
                flat.span(group.span_close());
                open.push(group.stream().into_iter());
            }
        }
    }
    Some(flat)
}

impl Flat {
    fn span(&mut self, span: Span) -> u32 {
        let id = u32::try_from(self.spans.len())
            .ok()
            .filter(|&id| id != CALL_SITE && !self.at_call_site)
            .unwrap_or(CALL_SITE);
        self.spans.push(span);
        self.bytes.extend_from_slice(&id.to_le_bytes());
        id
    }

    /// Writes the text's length and bytes; returns where the bytes are.
    fn text(&mut self, text: &str) -> Option<std::ops::Range<usize>> {
        self.bytes
            .extend_from_slice(&u32::try_from(text.len()).ok()?.to_le_bytes());
        let start = self.bytes.len();
        self.bytes.extend_from_slice(text.as_bytes());
        Some(start..self.bytes.len())
    }

    fn span_of(&self, id: u32) -> Span {
        self.spans
            .get(id as usize)
            .copied()
            .unwrap_or_else(Span::call_site)
    }

    fn kept_text<T>(&self, kept: &Kept<T>) -> &[u8] {
        &self.bytes[kept.text.clone()]
    }
}

/// A kept input token with this span id and text.
fn kept_at<'k, T>(
    flat: &Flat,
    kept: &'k [Kept<T>],
    id: u32,
    raw: bool,
    text: &str,
) -> Option<&'k T> {
    let at = kept.binary_search_by_key(&id, |k| k.id).ok()?;
    let k = &kept[at];
    (k.raw == raw && flat.kept_text(k) == text.as_bytes()).then_some(&k.token)
}

// Character classes of ASCII, for the checks on the engine's output.
const PUNCT_CHAR: u8 = 1;
const IDENT_START: u8 = 2;
const IDENT_CHAR: u8 = 4;
const DIGIT: u8 = 8;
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
            table[b] = IDENT_CHAR | DIGIT;
        }
        b += 1;
    }
    table
}

/// Whether `Ident::new` (or `new_raw`) surely accepts the name. Names past ASCII
/// are left to the compiler's own check.
fn can_make_ident(name: &[u8], raw: bool) -> bool {
    if name.is_empty() || CLASSES[name[0] as usize] & IDENT_START == 0 {
        return false;
    }
    let mut i = 1;
    while i < name.len() {
        if CLASSES[name[i] as usize] & IDENT_CHAR == 0 {
            return false;
        }
        i += 1;
    }
    !(raw && NEVER_RAW.iter().any(|never| never.as_bytes() == name))
}

/// Whether a literal's text, written among others, surely lexes back as this one
/// literal in every edition: decimal integers and plain strings. Anything else
/// (a negative number, a prefix, an escape the lexer might refuse) is made from
/// its text alone.
fn literal_as_text(text: &[u8]) -> bool {
    let n = text.len();
    if n == 0 {
        return false;
    }
    let mut i = 1;
    if CLASSES[text[0] as usize] & DIGIT != 0 {
        while i < n && (CLASSES[text[i] as usize] & DIGIT != 0 || text[i] == b'_') {
            i += 1;
        }
        return i == n || INTEGER_SUFFIXES.iter().any(|s| s.as_bytes() == &text[i..]);
    }
    if text[0] != b'"' {
        return false;
    }
    while i < n {
        match text[i] {
            b'"' => return i + 1 == n,
            b'\r' => return false,
            b'\\' if i + 1 < n => match text[i + 1] {
                b'n' | b't' | b'r' | b'0' | b'\\' | b'"' | b'\'' => i += 2,
                b'x' if i + 3 < n
                    && matches!(text[i + 2], b'0'..=b'7')
                    && text[i + 3].is_ascii_hexdigit() =>
                {
                    i += 4
                }
                _ => return false,
            },
            b'\\' => return false,
            _ => i += 1,
        }
    }
    false
}

/// One record of the engine's output, decoded. Plain integers, as the rebuild
/// runs at whatever optimisation the user's profile gives proc macros (none, by
/// default), where every small call and iterator costs.
#[derive(Clone, Copy)]
struct Rec {
    tag: u8,
    /// Ident: raw; punct: joint.
    flag: bool,
    /// Punct: the character; open: the delimiter's wire code.
    ch: u8,
    /// The token resolves names as at `resolved_at`: the engine wrote it at a
    /// user's token (`self`, pattern bindings, a field's binding).
    elsewhere: bool,
    /// The token (a group: the whole group) can be handed over as text: it
    /// carries the call site, and its text lexes back to the same trees.
    text: bool,
    /// Ident: `Ident::new` surely accepts it.
    valid_ident: bool,
    span: u32,
    resolved_at: u32,
    /// Ident, literal: where the text is in the output bytes.
    start: u32,
    len: u32,
    /// Open: the index of its close.
    close: u32,
    /// Where the record's text starts in `Decoded::text` (for a record that is
    /// not text, where the next record's text starts).
    text_at: u32,
}

/// The engine's output as records, and the text of every record that may be
/// handed over as text, in order: a run of such records is one slice of it.
struct Decoded {
    recs: Vec<Rec>,
    text: Vec<u8>,
}

/// The little-endian u32 at `at`; the caller has checked that it is there.
#[inline(always)]
fn u32_at(bytes: &[u8], at: usize) -> u32 {
    u32::from(bytes[at])
        | u32::from(bytes[at + 1]) << 8
        | u32::from(bytes[at + 2]) << 16
        | u32::from(bytes[at + 3]) << 24
}

/// The engine's output as records, groups matched and the text runs marked.
/// None on anything malformed. Written for unoptimised builds: indices and plain
/// comparisons, no iterator or `?` per byte.
fn decode(bytes: &[u8]) -> Option<Decoded> {
    let n = bytes.len();
    let mut recs: Vec<Rec> = Vec::with_capacity(n / 8);
    let mut text: Vec<u8> = Vec::with_capacity(n / 2);
    let mut open: Vec<usize> = Vec::new();
    let mut p = 0;
    while p < n {
        let tag = bytes[p];
        let mut rec = Rec {
            tag,
            flag: false,
            ch: 0,
            elsewhere: false,
            text: false,
            valid_ident: false,
            span: CALL_SITE,
            resolved_at: CALL_SITE,
            start: 0,
            len: 0,
            close: 0,
            text_at: text.len() as u32,
        };
        p += 1;
        if tag == CLOSE {
            let at = open.pop()?;
            recs[at].close = recs.len() as u32;
            if recs[at].text {
                text.push(match recs[at].ch {
                    0 => b')',
                    1 => b'}',
                    _ => b']',
                });
                text.push(b' ');
            }
            recs.push(rec);
            continue;
        }
        // Punctuation: its character first.
        if tag == PUNCT {
            if p >= n || CLASSES[bytes[p] as usize] & PUNCT_CHAR == 0 {
                return None;
            }
            rec.ch = bytes[p];
            p += 1;
        }
        // A flags byte (identifier, punctuation: bit 1 raw or joint) or the
        // delimiter (open); either says whether the span that the token resolves
        // names at comes next.
        let elsewhere_bit = match tag {
            IDENT | PUNCT => 2,
            OPEN => ELSEWHERE_DELIMITER,
            LITERAL => 0,
            _ => return None,
        };
        if elsewhere_bit != 0 {
            if p >= n {
                return None;
            }
            let byte = bytes[p];
            p += 1;
            if tag == OPEN {
                rec.ch = byte & !ELSEWHERE_DELIMITER;
                if usize::from(rec.ch) >= DELIMITERS.len() {
                    return None;
                }
            } else if byte > 3 {
                return None;
            }
            rec.flag = tag != OPEN && byte & 1 != 0;
            if byte & elsewhere_bit != 0 {
                if p + 4 > n {
                    return None;
                }
                rec.elsewhere = true;
                rec.resolved_at = u32_at(bytes, p);
                p += 4;
            }
        }
        if p + 4 > n {
            return None;
        }
        rec.span = u32_at(bytes, p);
        p += 4;
        let at_call_site = rec.span == CALL_SITE && !rec.elsewhere;
        if tag == IDENT || tag == LITERAL {
            if p + 4 > n {
                return None;
            }
            let len = u32_at(bytes, p) as usize;
            p += 4;
            if len > n - p {
                return None;
            }
            let token = &bytes[p..p + len];
            rec.start = p as u32;
            rec.len = len as u32;
            p += len;
            // An identifier of ASCII letters is UTF-8 without looking again.
            rec.valid_ident = tag == IDENT && can_make_ident(token, rec.flag);
            if !rec.valid_ident {
                std::str::from_utf8(token).ok()?;
            }
            rec.text = at_call_site
                && if tag == IDENT {
                    rec.valid_ident
                } else {
                    literal_as_text(token)
                };
            if rec.text {
                if rec.flag {
                    text.extend_from_slice(b"r#");
                }
                text.extend_from_slice(token);
                text.push(b' ');
            }
        } else if tag == PUNCT {
            // Settled with the next token, by `mark_text`. Joint punctuation is
            // written directly before the next.
            rec.text = at_call_site;
            if rec.text {
                text.push(rec.ch);
                if !rec.flag {
                    text.push(b' ');
                }
            }
        } else {
            // A rebuilt group has one span; the delimiters' own ids are not used.
            if p + 8 > n {
                return None;
            }
            p += 8;
            rec.text = at_call_site && DELIMITERS[usize::from(rec.ch)] != Delimiter::None;
            if rec.text {
                text.push(match rec.ch {
                    0 => b'(',
                    1 => b'{',
                    _ => b'[',
                });
            }
            open.push(recs.len());
        }
        recs.push(rec);
    }
    if !open.is_empty() {
        return None;
    }
    mark_text(&mut recs);
    Some(Decoded { recs, text })
}

/// Settles which records go over as text, backwards, so that a punctuation mark
/// knows its successor and a group its contents when it is reached.
fn mark_text(recs: &mut [Rec]) {
    // Whether every tree so far of each open group (innermost last) is text.
    let mut all_text: Vec<bool> = Vec::new();
    let mut i = recs.len();
    while i > 0 {
        i -= 1;
        let rec = recs[i];
        if rec.tag == CLOSE {
            all_text.push(true);
            continue;
        }
        let mut text = rec.text;
        if rec.tag == OPEN {
            text = all_text.pop().unwrap_or(false) && text;
        } else if rec.tag == PUNCT && text {
            let next = if i + 1 < recs.len() && recs[i + 1].text {
                Some(recs[i + 1])
            } else {
                None
            };
            text = match next {
                // A lifetime's quote lexes as one only before an identifier.
                _ if rec.ch == b'\'' => {
                    rec.flag && matches!(next, Some(n) if n.tag == IDENT && !n.flag)
                }
                // Joint punctuation is written directly before the next, which
                // must be punctuation that lexes apart from it.
                _ if !rec.flag => true,
                Some(n) => n.tag == PUNCT && lexes_apart(rec.ch, n.ch),
                None => false,
            };
        }
        recs[i].text = text;
        if !text {
            if let Some(contents) = all_text.last_mut() {
                *contents = false;
            }
        }
    }
}

/// Whether two punctuation characters written together lex as these two marks:
/// not a comment opener (`//`, `/*`), not the pounds reserved since edition 2024
/// (`##`), not a lifetime's or a character's quote.
fn lexes_apart(first: u8, second: u8) -> bool {
    second != b'\''
        && !(first == b'/' && (second == b'/' || second == b'*'))
        && !(first == b'#' && second == b'#')
}

/// How `rebuild` makes the trees.
#[derive(Clone, Copy, Debug, PartialEq)]
enum Mode {
    /// Runs of call-site tokens as text, lexed by the compiler in one call; input
    /// literals copied unchanged reused.
    Batched,
    /// One constructor per tree: the reference the batched way is checked against.
    PerToken,
}

/// A run of text records shorter than this is made tree by tree: below it, what
/// a run costs (its stream taken out, then joined to its neighbours) is more than
/// the constructors it saves.
const MIN_RUN: usize = 4;

struct Built {
    stream: TokenStream,
    /// Calls into `proc_macro` that made or joined tokens (constructors, lexing
    /// of text, reuse of an input token, span changes, joining of streams).
    calls: usize,
}

/// The inverse of `flatten`, for the engine's output. None on anything malformed.
fn rebuild(bytes: &[u8], flat: &Flat, mode: Mode) -> Option<Built> {
    let Decoded { mut recs, text } = decode(bytes)?;
    let mut builder = Builder {
        bytes,
        flat,
        mode,
        calls: 0,
        runs: Vec::new(),
        kept_by_text: Vec::new(),
    };
    if mode == Mode::Batched {
        builder.lex_runs(&mut recs, &text)?;
    }
    let stream = builder.build(&recs)?;
    Some(Built {
        stream,
        calls: builder.calls,
    })
}

/// A group being rebuilt: its contents so far are `pieces`, then `trees`.
struct Frame {
    delimiter: Delimiter,
    /// None for the call site, which a new group has anyway.
    span: Option<Span>,
    pieces: Vec<TokenStream>,
    trees: Vec<TokenTree>,
}

struct Builder<'a> {
    bytes: &'a [u8],
    flat: &'a Flat,
    mode: Mode,
    calls: usize,
    /// The lexed text runs, last first as they are taken, with the index of the
    /// record after each.
    runs: Vec<(TokenStream, usize)>,
    /// The kept identifiers found by text so far: (raw, text, index).
    kept_by_text: Vec<(bool, &'a [u8], usize)>,
}

impl<'a> Builder<'a> {
    /// Lexes every run of text records, each in parentheses, in one call and keeps
    /// each run's stream. Runs too short to pay are given back to the constructors.
    fn lex_runs(&mut self, recs: &mut [Rec], text: &[u8]) -> Option<()> {
        let mut runs = Vec::with_capacity(text.len() + 64);
        let mut ends = Vec::new();
        let mut i = 0;
        while i < recs.len() {
            if !recs[i].text {
                i += 1;
                continue;
            }
            let mut end = i;
            while end < recs.len() && recs[end].text {
                end = if recs[end].tag == OPEN {
                    recs[end].close as usize + 1
                } else {
                    end + 1
                };
            }
            if end - i < MIN_RUN {
                // A group given back is entered; shorter runs inside go too.
                recs[i].text = false;
                i += 1;
                continue;
            }
            let stop = recs
                .get(end)
                .map_or(text.len(), |after| after.text_at as usize);
            runs.push(b'(');
            runs.extend_from_slice(text.get(recs[i].text_at as usize..stop)?);
            runs.extend_from_slice(b") ");
            ends.push(end);
            i = end;
        }
        if ends.is_empty() {
            return Some(());
        }
        let runs = String::from_utf8(runs).ok()?;
        self.calls += 2;
        let lexed = guarded(|| runs.parse::<TokenStream>().ok())?;
        let mut ends = ends.into_iter();
        for tree in lexed {
            match (tree, ends.next()) {
                (TokenTree::Group(group), Some(end)) => {
                    self.calls += 1;
                    self.runs.push((group.stream(), end));
                }
                _ => return None,
            }
        }
        if ends.next().is_some() {
            return None;
        }
        self.runs.reverse();
        Some(())
    }

    fn build(&mut self, recs: &[Rec]) -> Option<TokenStream> {
        // The outermost entry is the stream itself and is never closed.
        let mut open = vec![Frame {
            delimiter: Delimiter::None,
            span: None,
            pieces: Vec::new(),
            trees: Vec::new(),
        }];
        let mut i = 0;
        while i < recs.len() {
            let rec = &recs[i];
            if rec.text && self.mode == Mode::Batched {
                let (run, end) = self.runs.pop()?;
                let frame = open.last_mut()?;
                self.end_trees(frame);
                frame.pieces.push(run);
                i = end;
                continue;
            }
            match rec.tag {
                OPEN => {
                    let span = self.span(rec);
                    open.push(Frame {
                        delimiter: DELIMITERS[usize::from(rec.ch)],
                        span,
                        pieces: Vec::new(),
                        trees: Vec::new(),
                    });
                }
                CLOSE => {
                    let closed = open.pop()?;
                    let (delimiter, span) = (closed.delimiter, closed.span);
                    let stream = self.finish(closed);
                    self.calls += 1;
                    let mut group = Group::new(delimiter, stream);
                    if let Some(span) = span {
                        self.calls += 1;
                        group.set_span(span);
                    }
                    open.last_mut()?.trees.push(TokenTree::Group(group));
                }
                _ => {
                    let tree = self.leaf(rec)?;
                    open.last_mut()?.trees.push(tree);
                }
            }
            i += 1;
        }
        let stream = open.pop()?;
        if !open.is_empty() {
            return None;
        }
        Some(self.finish(stream))
    }

    fn end_trees(&mut self, frame: &mut Frame) {
        if !frame.trees.is_empty() {
            self.calls += 1;
            frame.pieces.push(frame.trees.drain(..).collect());
        }
    }

    fn finish(&mut self, mut frame: Frame) -> TokenStream {
        if frame.pieces.is_empty() {
            self.calls += 1;
            return frame.trees.into_iter().collect();
        }
        self.end_trees(&mut frame);
        if frame.pieces.len() == 1 {
            return frame.pieces.pop().unwrap_or_default();
        }
        self.calls += 1;
        frame.pieces.into_iter().collect()
    }

    /// The span a record asks for; None for the call site itself.
    fn span(&self, rec: &Rec) -> Option<Span> {
        if rec.elsewhere {
            Some(
                self.flat
                    .span_of(rec.span)
                    .resolved_at(self.flat.span_of(rec.resolved_at)),
            )
        } else if rec.span == CALL_SITE {
            None
        } else {
            Some(self.flat.span_of(rec.span))
        }
    }

    fn text_of(&self, rec: &Rec) -> &'a str {
        let start = rec.start as usize;
        // Checked to be UTF-8 by `decode`.
        std::str::from_utf8(&self.bytes[start..start + rec.len as usize]).unwrap_or_default()
    }

    fn leaf(&mut self, rec: &Rec) -> Option<TokenTree> {
        let span = self.span(rec);
        Some(match rec.tag {
            IDENT => TokenTree::Ident(self.ident(rec, span)?),
            PUNCT => {
                let spacing = if rec.flag {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                self.calls += 1;
                let mut punct = Punct::new(char::from(rec.ch), spacing);
                if let Some(span) = span {
                    self.calls += 1;
                    punct.set_span(span);
                }
                TokenTree::Punct(punct)
            }
            _ => {
                let text = self.text_of(rec);
                if self.mode == Mode::Batched && rec.span != CALL_SITE {
                    let flat = self.flat;
                    if let Some(literal) = kept_at(flat, &flat.literals, rec.span, false, text) {
                        self.calls += 1;
                        return Some(TokenTree::Literal(literal.clone()));
                    }
                }
                // Text that does not lex (an unterminated string) is also
                // reported by the compiler's lexer itself: no crash, one more error.
                self.calls += 1;
                let mut literal = guarded(|| text.parse::<Literal>().ok())?;
                if let Some(span) = span {
                    self.calls += 1;
                    literal.set_span(span);
                }
                TokenTree::Literal(literal)
            }
        })
    }

    /// Makes an identifier. One `Ident::new` cannot make (`$crate`, `r#self`, a name
    /// it refuses) is the compiler's own token from the input, found by span id or
    /// else by its text, and moved to the span asked for.
    fn ident(&mut self, rec: &Rec, span: Option<Span>) -> Option<Ident> {
        let (raw, name) = (rec.flag, self.text_of(rec));
        let wanted = span.unwrap_or_else(Span::call_site);
        let make = || {
            Some(if raw {
                Ident::new_raw(name, wanted)
            } else {
                Ident::new(name, wanted)
            })
        };
        if rec.valid_ident {
            self.calls += 1;
            return make();
        }
        let flat = self.flat;
        if let Some(ident) = kept_at(flat, &flat.kept_idents, rec.span, raw, name) {
            self.calls += 1;
            let mut ident = ident.clone();
            if rec.elsewhere {
                self.calls += 1;
                ident.set_span(wanted);
            }
            return Some(ident);
        }
        // Past ASCII only the compiler can tell; it panics on a name it refuses.
        if !name.is_ascii() {
            self.calls += 1;
            if let Some(ident) = guarded(make) {
                return Some(ident);
            }
        }
        // Else only an input token can be the one asked for: engine output that is
        // none is bad.
        let ident = self.kept_with_text(raw, name)?;
        self.calls += 2;
        let mut ident = ident.clone();
        ident.set_span(wanted);
        Some(ident)
    }

    /// The first kept identifier with this text. Found ones are remembered: there
    /// are few distinct texts (`$crate`, five raw keywords, names the compiler has
    /// already reported), however many identifiers are kept.
    fn kept_with_text(&mut self, raw: bool, name: &str) -> Option<&'a Ident> {
        let flat = self.flat;
        let name = name.as_bytes();
        let found = self.kept_by_text.iter().find(|&&(r, text, _)| r == raw && text == name);
        let at = match found {
            Some(&(_, _, at)) => at,
            None => {
                let at = flat
                    .kept_idents
                    .iter()
                    .position(|kept| kept.raw == raw && flat.kept_text(kept) == name)?;
                self.kept_by_text.push((raw, flat.kept_text(&flat.kept_idents[at]), at));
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

/// How a token tree looks, for the bridge's tests: kind, text, spacing, delimiter
/// and, when asked, span (a span's Debug form identifies it).
fn describe(tree: &TokenTree, spans: bool) -> String {
    let shape = match tree {
        TokenTree::Ident(ident) => format!("identifier `{ident}`"),
        TokenTree::Punct(punct) => format!("punct `{}` {:?}", punct.as_char(), punct.spacing()),
        TokenTree::Literal(literal) => format!("literal `{literal}`"),
        TokenTree::Group(group) => format!("group {:?}", group.delimiter()),
    };
    if spans {
        format!("{shape} at {:?}", tree.span())
    } else {
        shape
    }
}

fn first_difference(expected: TokenStream, actual: TokenStream, spans: bool) -> Option<String> {
    let mut open = vec![(expected.into_iter(), actual.into_iter())];
    while let Some((expected, actual)) = open.last_mut() {
        let (want, got) = match (expected.next(), actual.next()) {
            (None, None) => {
                open.pop();
                continue;
            }
            (Some(want), None) => return Some(format!("lost {}", describe(&want, spans))),
            (None, Some(got)) => return Some(format!("extra {}", describe(&got, spans))),
            (Some(want), Some(got)) => (want, got),
        };
        let (want_text, got_text) = (describe(&want, spans), describe(&got, spans));
        if want_text != got_text {
            return Some(format!("expected {want_text}, got {got_text}"));
        }
        if let (TokenTree::Group(want), TokenTree::Group(got)) = (want, got) {
            open.push((want.stream().into_iter(), got.stream().into_iter()));
        }
    }
    None
}

/// `__bridge_compare!`'s work: (items, output trees, calls per token, calls batched).
fn compare_file(input: TokenStream) -> Result<(usize, usize, usize, usize), String> {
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
    let (mut trees, mut per_token_calls, mut batched_calls) = (0, 0, 0);
    for item in &items {
        for flags in [0, FLAG_PROVIDE] {
            let (flat, output) = through_engine(item.clone(), |ptr, len, out| unsafe {
                faultry_expand(ptr, len, flags, out)
            })
            .ok_or("the engine failed")?;
            let per_token = rebuild(&output, &flat, Mode::PerToken);
            let batched = rebuild(&output, &flat, Mode::Batched);
            let (per_token, batched) = match (per_token, batched) {
                (Some(per_token), Some(batched)) => (per_token, batched),
                _ => return Err(format!("rebuilding failed, in the expansion of\n{item}")),
            };
            if let Some(difference) = first_difference(per_token.stream, batched.stream, true) {
                return Err(format!("{difference}, in the expansion of\n{item}"));
            }
            if flags == 0 {
                trees += decode(&output).map_or(0, |decoded| {
                    decoded.recs.iter().filter(|r| r.tag != CLOSE).count()
                });
                per_token_calls += per_token.calls;
                batched_calls += batched.calls;
            }
        }
    }
    Ok((items.len(), trees, per_token_calls, batched_calls))
}

/// The tokens with the pool's spans in turn, every token its own.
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
