//! The derive of the `faultry` crate. Everything the derive decides is made by the
//! C++ engine in `engine/`; this crate registers the derive and carries tokens
//! across the C ABI of `engine/entry.hpp`, in the byte format described in
//! `engine/syntax/tokens.hpp`. It never looks at syntax.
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
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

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
    through_engine(input, |ptr, len, out| unsafe {
        faultry_expand(ptr, len, flags, out)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Sends the tokens through the engine's decoder and encoder and expands to `true`
/// when they come back identical, spans included; else to a compile error naming
/// the first difference. For the bridge's tests.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_roundtrip(input: TokenStream) -> TokenStream {
    match through_engine(input.clone(), echo) {
        None => compile_error("faultry_echo failed"),
        Some(output) => match first_difference(input, output) {
            None => "true".parse().unwrap_or_default(),
            Some(difference) => compile_error(&difference),
        },
    }
}

/// Expands to its input after a trip through the engine's codec, so that a test
/// can run the rebuilt code.
#[doc(hidden)]
#[proc_macro]
pub fn __bridge_echo(input: TokenStream) -> TokenStream {
    through_engine(input, echo).unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// Rebuilds hand-written engine output, a list of byte values (integers or `b'c'`),
/// with every span id standing for the call site, and expands to a string literal:
/// the rebuilt tokens as text, or "rejected". For the tests of the checks on the
/// engine's output.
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
    let Some(bytes) = input.into_iter().map(byte).collect::<Option<Vec<u8>>>() else {
        return compile_error("expected byte values");
    };
    let text = rebuild(&bytes, &[], &[])
        .map_or_else(|| "rejected".to_owned(), |tokens| tokens.to_string());
    TokenTree::Literal(Literal::string(&text)).into()
}

fn echo(ptr: *const u8, len: usize, out: *mut FaultryBuffer) -> c_int {
    unsafe { faultry_echo(ptr, len, out) }
}

/// None on any failure: the engine's return code, or output that does not decode.
fn through_engine(
    input: TokenStream,
    call: impl FnOnce(*const u8, usize, *mut FaultryBuffer) -> c_int,
) -> Option<TokenStream> {
    let flat = flatten(input)?;
    let output = call_engine(&flat.bytes, call)?;
    rebuild(&output, &flat.spans, &flat.dollar_crates)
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
struct Flat {
    bytes: Vec<u8>,
    /// Indexed by the records' span ids.
    spans: Vec<Span>,
    /// The `$crate` identifiers of the input (macro_rules! output), by span id:
    /// `Ident::new` cannot make one, so the output reuses these.
    dollar_crates: Vec<(u32, Ident)>,
}

/// Writes one record per token tree; every span goes into `spans` and the record
/// carries its index. Iterative, so deep nesting costs heap rather than stack.
fn flatten(input: TokenStream) -> Option<Flat> {
    let mut flat = Flat {
        bytes: Vec::new(),
        spans: Vec::new(),
        dollar_crates: Vec::new(),
    };
    // The open groups, innermost last.
    let mut open = vec![input.into_iter()];
    while let Some(trees) = open.last_mut() {
        let Some(tree) = trees.next() else {
            open.pop();
            if !open.is_empty() {
                flat.bytes.push(CLOSE);
            }
            continue;
        };
        match tree {
            TokenTree::Ident(ident) => {
                let name = ident.to_string();
                let (raw, name) = match name.strip_prefix("r#") {
                    Some(bare) => (1, bare),
                    None => (0, name.as_str()),
                };
                flat.bytes.extend_from_slice(&[IDENT, raw]);
                let id = flat.span(ident.span());
                flat.text(name)?;
                if raw == 0 && name == "$crate" {
                    flat.dollar_crates.push((id, ident));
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
                flat.span(literal.span());
                flat.text(&literal.to_string())?;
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
            .filter(|&id| id != CALL_SITE)
            .unwrap_or(CALL_SITE);
        self.spans.push(span);
        self.bytes.extend_from_slice(&id.to_le_bytes());
        id
    }

    fn text(&mut self, text: &str) -> Option<()> {
        self.bytes
            .extend_from_slice(&u32::try_from(text.len()).ok()?.to_le_bytes());
        self.bytes.extend_from_slice(text.as_bytes());
        Some(())
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> Option<&'a [u8]> {
        let taken = self.bytes.get(..n)?;
        self.bytes = &self.bytes[n..];
        Some(taken)
    }
    fn byte(&mut self) -> Option<u8> {
        Some(self.take(1)?[0])
    }
    /// A flags byte: its first bit (raw, or joint), and whether the token resolves
    /// names as at another span, which follows (second bit).
    fn flags(&mut self) -> Option<(bool, bool)> {
        let byte = self.byte()?;
        if byte > 3 {
            return None;
        }
        Some((byte & 1 != 0, byte & 2 != 0))
    }
    /// The span whose name resolution a token takes, when its flags say so.
    fn resolution(&mut self, spans: &[Span], elsewhere: bool) -> Option<Option<Span>> {
        Some(if elsewhere { Some(self.span(spans)?) } else { None })
    }
    fn u32(&mut self) -> Option<u32> {
        Some(u32::from_le_bytes(self.take(4)?.try_into().ok()?))
    }
    fn span(&mut self, spans: &[Span]) -> Option<Span> {
        Some(span_of(spans, self.u32()?))
    }
    fn text(&mut self) -> Option<&'a str> {
        let len = self.u32()? as usize;
        std::str::from_utf8(self.take(len)?).ok()
    }
}

struct OpenGroup {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

/// The delimiter byte's bit for "resolved elsewhere".
const ELSEWHERE_DELIMITER: u8 = 4;

/// A token the engine wrote at a user's token is reported there but resolves names
/// (`self`, pattern bindings, a field's binding) as at `resolution`.
fn resolved(span: Span, resolution: Option<Span>) -> Span {
    match resolution {
        Some(other) => span.resolved_at(other),
        None => span,
    }
}

fn span_of(spans: &[Span], id: u32) -> Span {
    spans
        .get(id as usize)
        .copied()
        .unwrap_or_else(Span::call_site)
}

/// The inverse of `flatten`, for the engine's output. None on anything malformed.
fn rebuild(bytes: &[u8], spans: &[Span], dollar_crates: &[(u32, Ident)]) -> Option<TokenStream> {
    let mut reader = Reader { bytes };
    // The outermost entry is the stream itself and is never closed.
    let mut open = vec![OpenGroup {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        trees: Vec::new(),
    }];
    while !reader.bytes.is_empty() {
        let tree = match reader.byte()? {
            IDENT => {
                let (raw, elsewhere) = reader.flags()?;
                let resolution = reader.resolution(spans, elsewhere)?;
                let id = reader.u32()?;
                let name = reader.text()?;
                TokenTree::Ident(if !raw && name == "$crate" {
                    dollar_crates.iter().find(|(at, _)| *at == id)?.1.clone()
                } else {
                    make_ident(name, raw, resolved(span_of(spans, id), resolution))?
                })
            }
            PUNCT => {
                let ch = char::from(reader.byte()?);
                let (joint, elsewhere) = reader.flags()?;
                let spacing = if joint { Spacing::Joint } else { Spacing::Alone };
                let resolution = reader.resolution(spans, elsewhere)?;
                let span = resolved(reader.span(spans)?, resolution);
                if !PUNCT_CHARS.contains(ch) {
                    return None;
                }
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            LITERAL => {
                let span = reader.span(spans)?;
                let text = reader.text()?;
                // Text that does not lex (an unterminated string) is also
                // reported by the compiler's lexer itself: no crash, one more error.
                let mut literal = catch_unwind(|| text.parse::<Literal>()).ok()?.ok()?;
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            OPEN => {
                let code = reader.byte()?;
                let delimiter = *DELIMITERS.get(usize::from(code & !ELSEWHERE_DELIMITER))?;
                let resolution = reader.resolution(spans, code & ELSEWHERE_DELIMITER != 0)?;
                let span = resolved(reader.span(spans)?, resolution);
                // A rebuilt group has one span; the delimiters' own ids are not used.
                reader.u32()?;
                reader.u32()?;
                open.push(OpenGroup {
                    delimiter,
                    span,
                    trees: Vec::new(),
                });
                continue;
            }
            CLOSE => {
                if open.len() < 2 {
                    return None;
                }
                let closed = open.pop()?;
                let mut group = Group::new(closed.delimiter, closed.trees.into_iter().collect());
                group.set_span(closed.span);
                TokenTree::Group(group)
            }
            _ => return None,
        };
        open.last_mut()?.trees.push(tree);
    }
    match open.pop() {
        Some(stream) if open.is_empty() => Some(stream.trees.into_iter().collect()),
        _ => None,
    }
}

fn make_ident(name: &str, raw: bool, span: Span) -> Option<Ident> {
    // Ident::new panics on a bad name. ASCII names are checked here, so that bad
    // engine output becomes a compile error without a panic message; the rare
    // non-ASCII name is left to the compiler's check under catch_unwind.
    if name.is_ascii() {
        let mut bytes = name.bytes();
        let first = bytes.next()?;
        let valid = (first == b'_' || first.is_ascii_alphabetic())
            && bytes.all(|b| b == b'_' || b.is_ascii_alphanumeric());
        if !valid || (raw && matches!(name, "_" | "crate" | "self" | "Self" | "super")) {
            return None;
        }
    }
    catch_unwind(AssertUnwindSafe(|| {
        if raw {
            Ident::new_raw(name, span)
        } else {
            Ident::new(name, span)
        }
    }))
    .ok()
}

fn compile_error(message: &str) -> TokenStream {
    // Debug formatting of a str is a valid string literal.
    format!("::core::compile_error! {{ {message:?} }}")
        .parse()
        .unwrap_or_default()
}

/// How a token tree looks, for `__bridge_roundtrip`: kind, text, spacing,
/// delimiter and span (a span's Debug form identifies it).
fn describe(tree: &TokenTree) -> String {
    match tree {
        TokenTree::Ident(ident) => format!("identifier `{ident}` at {:?}", ident.span()),
        TokenTree::Punct(punct) => format!(
            "punct `{}` {:?} at {:?}",
            punct.as_char(),
            punct.spacing(),
            punct.span()
        ),
        TokenTree::Literal(literal) => format!("literal `{literal}` at {:?}", literal.span()),
        TokenTree::Group(group) => format!("group {:?} at {:?}", group.delimiter(), group.span()),
    }
}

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
