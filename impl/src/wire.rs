//! The records that carry token trees across the C ABI, as the engine's codec
//! (`engine/syntax/tokens.hpp`) reads and writes them, and their one decoder.
//!
//! One record per token tree, in order; a group is an open record, its trees and
//! a close record. After the tag, each field is a byte or a little-endian u32:
//!
//! ```text
//! Ident    tag  flags (RAW, ELSEWHERE, KNOWN_IDENT)  [resolved_at]  span  len  text
//! Punct    tag  char  flags (JOINT, ELSEWHERE)       [resolved_at]  span
//! Literal  tag  span  len  text
//! Open     tag  delimiter code (| ELSEWHERE_DELIMITER)  [resolved_at]  span  open span  close span
//! Close    tag
//! ```
//!
//! `resolved_at` is there only with the ELSEWHERE flag. A span is an index into the
//! spans of the call's input, or CALL_SITE; a `resolved_at` may also be
//! MIXED_SITE. On output the open and close spans are ignored: a rebuilt group has
//! one span.
//!
//! The decoder runs inside the user's compiler, at whatever optimisation the
//! user's profile gives proc macros (none, by default), where every small call
//! and iterator costs: it takes a record's bytes with slice patterns, without a
//! bounds check or a call per byte.

use proc_macro::{Delimiter, Spacing};

/// A record's tag: `TokKind` of `engine/syntax/tokens.hpp`, in the same order.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
#[repr(u8)]
pub(crate) enum TokKind {
    Ident = 0,
    Punct = 1,
    Literal = 2,
    Open = 3,
    Close = 4,
}

impl TokKind {
    // The tags as bytes, for the patterns of the decoder and the records of the
    // encoder.
    pub(crate) const IDENT: u8 = TokKind::Ident as u8;
    pub(crate) const PUNCT: u8 = TokKind::Punct as u8;
    pub(crate) const LITERAL: u8 = TokKind::Literal as u8;
    pub(crate) const OPEN: u8 = TokKind::Open as u8;
    pub(crate) const CLOSE: u8 = TokKind::Close as u8;
}

/// Ident flags: written `r#name`.
pub(crate) const RAW: u8 = 1;
/// Punct flags: joint to the punctuation that follows.
pub(crate) const JOINT: u8 = 1;
/// Ident and punct flags: the token resolves names as at `resolved_at` (the engine
/// wrote it at a user's token: `self`, pattern bindings, a field's binding).
pub(crate) const ELSEWHERE: u8 = 2;
/// Ident flags: a name `Ident::new` (or `new_raw`, when raw) surely accepts, so
/// that it need not be checked again: an input identifier that the bridge checked
/// as it flattened it, copied by the engine, or a word of one of the engine's own
/// templates. Only the engine knows where a name came from; most of its output's
/// are flagged (24.5 M).
pub(crate) const KNOWN_IDENT: u8 = 4;
/// The open record's delimiter byte: the bit for ELSEWHERE.
pub(crate) const ELSEWHERE_DELIMITER: u8 = 4;

/// The span id of `Span::call_site()`.
pub(crate) const CALL_SITE: u32 = 0xFFFF_FFFF;
/// Only as the span a token resolves at: `Span::mixed_site()`.
pub(crate) const MIXED_SITE: u32 = 0xFFFF_FFFE;

/// Indexed by the wire code of a delimiter.
const DELIMITERS: [Delimiter; 4] = [
    Delimiter::Parenthesis,
    Delimiter::Brace,
    Delimiter::Bracket,
    Delimiter::None,
];

/// The wire code of a delimiter, its index in DELIMITERS, without a search.
pub(crate) fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

// The records the bridge writes as it flattens its input, each as one array:
// unoptimised, one store (these and `le` inlined: 1.4 M). An identifier's or a
// literal's text follows its record, and its length goes in at `IDENT_LEN_AT` or
// `LITERAL_LEN_AT` once the text is written.

/// An identifier's record up to its text, with the text's length at `IDENT_LEN_AT`
/// to be written.
#[inline(always)]
pub(crate) fn ident_record(flags: u8, span: u32) -> [u8; 10] {
    let [a, b, c, d] = le(span);
    [TokKind::IDENT, flags, a, b, c, d, 0, 0, 0, 0]
}
pub(crate) const IDENT_FLAGS_AT: usize = 1;
pub(crate) const IDENT_LEN_AT: usize = 6;

#[inline(always)]
pub(crate) fn punct_record(ch: u8, joint: bool, span: u32) -> [u8; 7] {
    let ([a, b, c, d], flags) = (le(span), if joint { JOINT } else { 0 });
    [TokKind::PUNCT, ch, flags, a, b, c, d]
}

/// A literal's record up to its text, with the text's length at `LITERAL_LEN_AT`
/// to be written.
#[inline(always)]
pub(crate) fn literal_record(span: u32) -> [u8; 9] {
    let [a, b, c, d] = le(span);
    [TokKind::LITERAL, a, b, c, d, 0, 0, 0, 0]
}
pub(crate) const LITERAL_LEN_AT: usize = 5;

/// An open record: the delimiter's code, the spans of the group, its opening and
/// its closing delimiter.
#[inline(always)]
pub(crate) fn open_record(code: u8, span: u32, open: u32, close: u32) -> [u8; 14] {
    let ([a, b, c, d], [e, f, g, h], [i, j, k, l]) = (le(span), le(open), le(close));
    [TokKind::OPEN, code, a, b, c, d, e, f, g, h, i, j, k, l]
}

pub(crate) const CLOSE_RECORD: [u8; 1] = [TokKind::CLOSE];

/// The little-endian bytes of a u32, without a call per byte.
#[inline(always)]
pub(crate) fn le(n: u32) -> [u8; 4] {
    [n as u8, (n >> 8) as u8, (n >> 16) as u8, (n >> 24) as u8]
}

/// A little-endian u32.
#[inline(always)]
fn le32(a: u8, b: u8, c: u8, d: u8) -> u32 {
    a as u32 | (b as u32) << 8 | (c as u32) << 16 | (d as u32) << 24
}

/// One record, decoded.
#[derive(Clone, Copy)]
pub(crate) struct Rec<'b> {
    pub(crate) kind: TokKind,
    /// Ident: raw; punct: joint.
    pub(crate) flag: bool,
    /// Ident: KNOWN_IDENT.
    pub(crate) known_ident: bool,
    /// Punct: the character; open: the delimiter's wire code.
    pub(crate) ch: u8,
    /// The token resolves names as at `resolved_at`.
    pub(crate) elsewhere: bool,
    pub(crate) span: u32,
    pub(crate) resolved_at: u32,
    /// Ident, literal: the text.
    pub(crate) text: &'b str,
}

impl Rec<'static> {
    /// What `next_rec` writes over.
    pub(crate) const BLANK: Self = Rec {
        kind: TokKind::Close,
        flag: false,
        known_ident: false,
        ch: 0,
        elsewhere: false,
        span: CALL_SITE,
        resolved_at: CALL_SITE,
        text: "",
    };
}

impl Rec<'_> {
    /// Punct: its spacing. Inlined (0.8 M).
    #[inline(always)]
    pub(crate) fn spacing(&self) -> Spacing {
        if self.flag {
            Spacing::Joint
        } else {
            Spacing::Alone
        }
    }

    /// Open: its delimiter (the decoder checked the code).
    pub(crate) fn delimiter(&self) -> Delimiter {
        DELIMITERS[usize::from(self.ch)]
    }
}

/// Decodes the record at the front of `rest` into `rec` and moves `rest` past it.
/// False on anything malformed but the nesting of groups, which is the caller's
/// to check. Unoptimised, writing into the caller's record saves the copy of a
/// returned one (8.2 M), and inlining the call (1.9 M); each layout's fixed part
/// is one slice pattern, one length check (4.1 M against a pattern per field).
#[inline(always)]
pub(crate) fn next_rec<'b>(rest: &mut &'b [u8], rec: &mut Rec<'b>) -> bool {
    *rec = Rec::BLANK;
    // The bytes are named by field: a..d the span, e..h a text's length, w..z
    // `resolved_at`; `t` is `tail` where that would not fit on a line. An
    // identifier's or a literal's record gives its text's length and what follows.
    let (len, mut at) = match **rest {
        [TokKind::CLOSE, ref tail @ ..] => {
            *rest = tail;
            return true;
        }
        [TokKind::PUNCT, ch, flags @ 0..=JOINT, a, b, c, d, ref tail @ ..] if is_punct_char(ch) => {
            rec.kind = TokKind::Punct;
            rec.ch = ch;
            rec.flag = flags != 0;
            rec.span = le32(a, b, c, d);
            *rest = tail;
            return true;
        }
        [TokKind::PUNCT, ch, flags @ ELSEWHERE..=PUNCT_FLAGS, w, x, y, z, a, b, c, d, ref tail @ ..]
            if is_punct_char(ch) =>
        {
            rec.kind = TokKind::Punct;
            rec.ch = ch;
            rec.flag = flags & JOINT != 0;
            rec.elsewhere = true;
            rec.resolved_at = le32(w, x, y, z);
            rec.span = le32(a, b, c, d);
            *rest = tail;
            return true;
        }
        [TokKind::IDENT, flags @ 0..=IDENT_FLAGS, a, b, c, d, e, f, g, h, ref tail @ ..]
            if flags & ELSEWHERE == 0 =>
        {
            rec.kind = TokKind::Ident;
            rec.flag = flags & RAW != 0;
            rec.known_ident = flags & KNOWN_IDENT != 0;
            rec.span = le32(a, b, c, d);
            (le32(e, f, g, h), tail)
        }
        [TokKind::IDENT, flags @ 0..=IDENT_FLAGS, w, x, y, z, a, b, c, d, e, f, g, h, ref t @ ..] =>
        {
            rec.kind = TokKind::Ident;
            rec.flag = flags & RAW != 0;
            rec.known_ident = flags & KNOWN_IDENT != 0;
            rec.elsewhere = true;
            rec.resolved_at = le32(w, x, y, z);
            rec.span = le32(a, b, c, d);
            (le32(e, f, g, h), t)
        }
        // A rebuilt group has one span; the delimiters' own ids are not used.
        // Delimiter codes are 0..=3, or 4..=7 with ELSEWHERE_DELIMITER.
        [TokKind::OPEN, code @ 0..=3, a, b, c, d, _, _, _, _, _, _, _, _, ref tail @ ..] => {
            rec.kind = TokKind::Open;
            rec.ch = code;
            rec.span = le32(a, b, c, d);
            *rest = tail;
            return true;
        }
        [TokKind::OPEN, code @ 4..=7, w, x, y, z, a, b, c, d, _, _, _, _, _, _, _, _, ref t @ ..] =>
        {
            rec.kind = TokKind::Open;
            rec.ch = code & !ELSEWHERE_DELIMITER;
            rec.elsewhere = true;
            rec.resolved_at = le32(w, x, y, z);
            rec.span = le32(a, b, c, d);
            *rest = t;
            return true;
        }
        [TokKind::LITERAL, a, b, c, d, e, f, g, h, ref tail @ ..] => {
            rec.kind = TokKind::Literal;
            rec.span = le32(a, b, c, d);
            (le32(e, f, g, h), tail)
        }
        _ => return false,
    };
    let len = len as usize;
    if len > at.len() {
        return false;
    }
    // Two range indexings cost a quarter of one `split_at`, unoptimised.
    let text = &at[..len];
    at = &at[len..];
    // A known identifier is ASCII: UTF-8 without looking again.
    if !rec.known_ident && std::str::from_utf8(text).is_err() {
        return false;
    }
    // SAFETY: UTF-8, known or just checked.
    rec.text = unsafe { std::str::from_utf8_unchecked(text) };
    *rest = at;
    true
}

const PUNCT_FLAGS: u8 = JOINT | ELSEWHERE;
const IDENT_FLAGS: u8 = RAW | ELSEWHERE | KNOWN_IDENT;
// The delimiter codes of `next_rec`'s patterns.
const _: () = assert!(DELIMITERS.len() == 4 && ELSEWHERE_DELIMITER == 4);

/// The characters `Punct::new` takes.
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

// Character classes of ASCII, for the checks on records.
const PUNCT_CHAR: u8 = 1;
const IDENT_START: u8 = 2;
const IDENT_CHAR: u8 = 4;
// A static, not a const: an unoptimised build copies a const table per use (16.0 M).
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

#[inline(always)]
fn is_punct_char(ch: u8) -> bool {
    CLASSES[ch as usize] & PUNCT_CHAR != 0
}

/// Whether `Ident::new` (or `new_raw`) surely accepts the name. Names past ASCII
/// are left to the compiler's own check.
pub(crate) fn can_make_ident(name: &[u8], raw: bool) -> bool {
    let mut rest = match name {
        [first, rest @ ..] if CLASSES[*first as usize] & IDENT_START != 0 => rest,
        _ => return false,
    };
    while let [c, ref tail @ ..] = *rest {
        if CLASSES[c as usize] & IDENT_CHAR == 0 {
            return false;
        }
        rest = tail;
    }
    !(raw && crate::abi::never_raw(name))
}

/// `<[u8]>::is_ascii`, which an unoptimised build would compile a vectorised copy
/// of into this crate (19 of its 396 monomorphised items).
pub(crate) fn is_ascii(mut text: &[u8]) -> bool {
    while let [c, ref tail @ ..] = *text {
        if c > 0x7F {
            return false;
        }
        text = tail;
    }
    true
}
