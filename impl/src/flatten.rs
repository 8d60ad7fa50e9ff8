//! The input token stream as records (see `wire`), and what rebuilding the
//! engine's output needs to know of it.

use crate::wire::{self, CALL_SITE, MIXED_SITE};
use proc_macro::{Ident, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;

/// The input as records, and what rebuilding needs to know of it.
#[derive(Default)]
pub(crate) struct Flat {
    pub(crate) bytes: Vec<u8>,
    /// Indexed by the records' span ids.
    pub(crate) spans: Vec<Span>,
    /// The input identifiers that `Ident::new` may refuse to make again (`$crate`,
    /// raw keywords such as `r#self`, names past ASCII): the output reuses them.
    /// In span id order.
    pub(crate) kept_idents: Vec<Kept>,
    /// Every record says the call site: see `flatten_at`.
    at_call_site: bool,
}

/// An identifier of the input, with its span id and where its text is in
/// `Flat::bytes`.
pub(crate) struct Kept {
    id: u32,
    pub(crate) raw: bool,
    text: std::ops::Range<usize>,
    pub(crate) token: Ident,
}

/// Writes one record per token tree; every span goes into `spans` and the record
/// carries its index, or with `at_call_site` says the call site, as tokens the
/// engine writes itself do (for the tests). Iterative, so deep nesting costs heap
/// rather than stack. Each record is written with one append where it can be, and
/// a token's text is written straight into the bytes.
pub(crate) fn flatten_at(input: TokenStream, at_call_site: bool) -> Option<Flat> {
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
                    out.put_record(wire::CLOSE_RECORD);
                    continue;
                }
                None => break,
            },
        };
        match tree {
            TokenTree::Ident(ident) => {
                let id = flat.span(ident.span());
                let at = out.len;
                out.put_record(wire::ident_record(0, id));
                let start = out.len;
                write!(out, "{ident}").ok()?;
                // A raw identifier shows as `r#name`: the record has the flag and
                // the name.
                let raw =
                    out.len - start >= 2 && out.get(start) == b'r' && out.get(start + 1) == b'#';
                if raw {
                    out.bytes.copy_within(start + 2..out.len, start);
                    out.len -= 2;
                }
                let text = start..out.len;
                out.put_len(at + wire::IDENT_LEN_AT, out.len - start)?;
                // One `Ident::new` makes again is flagged, for the engine to pass
                // on with its copies; any other is kept for the output to reuse.
                let known = wire::can_make_ident(&out.bytes[text.clone()], raw);
                let flags =
                    if raw { wire::RAW } else { 0 } | if known { wire::KNOWN_IDENT } else { 0 };
                out.set(at + wire::IDENT_FLAGS_AT, flags);
                if !known {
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
                out.put_record(wire::punct_record(ch as u8, joint, flat.span(punct.span())));
            }
            TokenTree::Literal(literal) => {
                let at = out.len;
                out.put_record(wire::literal_record(flat.span(literal.span())));
                let start = out.len;
                write!(out, "{literal}").ok()?;
                out.put_len(at + wire::LITERAL_LEN_AT, out.len - start)?;
            }
            TokenTree::Group(group) => {
                let code = wire::delimiter_code(group.delimiter());
                let span = flat.span(group.span());
                let open = flat.span(group.span_open());
                let close = flat.span(group.span_close());
                out.put_record(wire::open_record(code, span, open, close));
                outer.push(std::mem::replace(&mut trees, group.stream().into_iter()));
            }
        }
    }
    out.bytes.truncate(out.len);
    flat.bytes = out.bytes;
    Some(flat)
}

impl Flat {
    /// Keeps the span; returns the id its record carries.
    fn span(&mut self, span: Span) -> u32 {
        let id = self.spans.len();
        self.spans.push(span);
        if self.at_call_site || id >= MIXED_SITE as usize {
            CALL_SITE
        } else {
            id as u32
        }
    }

    pub(crate) fn kept_text(&self, kept: &Kept) -> &[u8] {
        &self.bytes[kept.text.clone()]
    }

    /// The kept identifier with this span id and text. The call site is no input
    /// token's id.
    pub(crate) fn kept_at(&self, id: u32, raw: bool, text: &str) -> Option<&Ident> {
        if id == CALL_SITE {
            return None;
        }
        let at = self.kept_idents.binary_search_by_key(&id, |k| k.id).ok()?;
        let k = &self.kept_idents[at];
        (k.raw == raw && self.kept_text(k) == text.as_bytes()).then_some(&k.token)
    }
}

/// The records being written: `bytes[..len]`, and zeros to write over. Unoptimised,
/// `Vec::push` and `extend_from_slice` make several calls each; this makes one
/// copy per record (21.8 M, against a `Vec<u8>` written with `extend_from_slice`
/// and `io::Write`).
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
        unsafe { *(self.base.wrapping_add(at) as *mut [u8; 4]) = wire::le(len as u32) };
        Some(())
    }

    /// Writes over a byte written.
    #[inline(always)]
    fn set(&mut self, at: usize, byte: u8) {
        if at < self.len {
            // SAFETY: within the bytes written, checked.
            unsafe { *self.base.wrapping_add(at) = byte };
        }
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
