//! The engine's output records (see `wire`) as compiler tokens, each tree made
//! with its own span.
//!
//! (Lexing runs of call-site tokens as text in one call saves calls but no time in
//! rustc, and rust-analyzer's proc-macro server gives tokens lexed from text spans
//! within that text instead of the call site.) Rebuilding runs inside the user's
//! compiler, and in the default profile a proc macro is built without
//! optimisation: the per-token work is written with plain indices for that.

use crate::flatten::Flat;
use crate::guarded;
use crate::wire::{self, next_rec, Rec, TokKind, CALL_SITE, MIXED_SITE};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Span, TokenStream, TokenTree};

/// The inverse of `flatten_at`, for the engine's output: one constructor per
/// tree, made as its record is decoded. None on anything malformed.
// Unoptimised, each `?` is a call: the loop matches instead (16.6 M).
#[allow(clippy::question_mark)]
pub(crate) fn rebuild(bytes: &[u8], flat: &Flat) -> Option<TokenStream> {
    let mut builder = Builder::new(flat);
    // The trees of the open groups, outermost first; the stream itself is the
    // outermost, and is never closed.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(bytes.len() / 8);
    // The open groups, innermost last: where their trees start in `trees`, the
    // delimiter, the span (None for the call site, which a new group has anyway).
    let mut open: Vec<(usize, Delimiter, Option<Span>)> = Vec::new();
    let mut rest = bytes;
    let mut rec = Rec::BLANK;
    // A slice pattern, not `is_empty`, a call unoptimised (4.2 M).
    while let [_, ..] = *rest {
        if !next_rec(&mut rest, &mut rec) {
            return None;
        }
        let tree = match rec.kind {
            TokKind::Punct => {
                let mut punct = Punct::new(rec.ch as char, rec.spacing());
                if let Some(span) = builder.span(&rec) {
                    punct.set_span(span);
                }
                TokenTree::Punct(punct)
            }
            // Known identifiers, most of them, made here: no call of ours (3.8 M).
            TokKind::Ident if rec.known_ident => {
                let span = match builder.span(&rec) {
                    Some(span) => span,
                    None => builder.call_site,
                };
                TokenTree::Ident(make_ident(rec.text, rec.flag, span))
            }
            TokKind::Ident => match builder.ident(&rec) {
                Some(ident) => TokenTree::Ident(ident),
                None => return None,
            },
            TokKind::Literal => match builder.literal(&rec) {
                Some(literal) => TokenTree::Literal(literal),
                None => return None,
            },
            TokKind::Open => {
                open.push((trees.len(), rec.delimiter(), builder.span(&rec)));
                continue;
            }
            TokKind::Close => {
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

/// Makes an identifier, raw or not. Inlined (2.5 M).
#[inline(always)]
fn make_ident(name: &str, raw: bool, span: Span) -> Ident {
    if raw {
        Ident::new_raw(name, span)
    } else {
        Ident::new(name, span)
    }
}

pub(crate) struct Builder<'a> {
    flat: &'a Flat,
    call_site: Span,
    /// The kept identifiers found by text so far: (raw, text, index).
    kept_by_text: Vec<(bool, &'a [u8], usize)>,
}

impl<'a> Builder<'a> {
    pub(crate) fn new(flat: &'a Flat) -> Self {
        Builder {
            flat,
            call_site: Span::call_site(),
            kept_by_text: Vec::new(),
        }
    }

    /// The span a record asks for; None for the call site itself. Inlined, as
    /// nearly every tree asks (2.6 M).
    #[inline(always)]
    pub(crate) fn span(&self, rec: &Rec) -> Option<Span> {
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

    fn literal(&self, rec: &Rec) -> Option<Literal> {
        let mut literal = match plain_literal(rec.text.as_bytes()) {
            Some(literal) => literal,
            None => {
                // Text that does not lex (an unterminated string) is also reported
                // by the compiler's lexer itself: no crash, one more error.
                guarded(|| rec.text.parse::<Literal>().ok())?
            }
        };
        if let Some(span) = self.span(rec) {
            literal.set_span(span);
        }
        Some(literal)
    }

    /// Makes an identifier the engine does not know (`KNOWN_IDENT`), checked here.
    /// One `Ident::new` cannot make (`$crate`, `r#self`, a name it refuses) is the
    /// compiler's own token from the input, found by span id or else by its text,
    /// and moved to the span asked for.
    fn ident(&mut self, rec: &Rec) -> Option<Ident> {
        let (raw, name) = (rec.flag, rec.text);
        let wanted = match self.span(rec) {
            Some(span) => span,
            None => self.call_site,
        };
        if wire::can_make_ident(name.as_bytes(), raw) {
            return Some(make_ident(name, raw, wanted));
        }
        if let Some(ident) = self.flat.kept_at(rec.span, raw, name) {
            let mut ident = ident.clone();
            if rec.elsewhere {
                ident.set_span(wanted);
            }
            return Some(ident);
        }
        // Past ASCII only the compiler can tell; it panics on a name it refuses.
        if !wire::is_ascii(name.as_bytes()) {
            if let Some(ident) = guarded(|| Some(make_ident(name, raw, wanted))) {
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

/// The literal with this text when one of `Literal`'s constructors makes it, the
/// same token as lexing the text gives and cheaper (no call into the lexer, 16.2 M):
/// an unsuffixed decimal integer below 10^9, a string of printable ASCII without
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

/// The trees of a group being closed, moved out of the end of the stack of trees:
/// `Vec::drain(start..)` without the calls an unoptimised build makes for each
/// tree (`fold`, which `collect` runs, makes none but the consumer's: 8.7 M).
pub(crate) struct Closing<'t, T> {
    trees: &'t mut Vec<T>,
    /// The next tree to move out, and the end of those being closed: the vector
    /// has forgotten them already.
    at: usize,
    end: usize,
}

impl<'t, T> Closing<'t, T> {
    /// Never panics: past the end is nothing.
    pub(crate) fn new(trees: &'t mut Vec<T>, start: usize) -> Self {
        let end = trees.len();
        let at = start.min(end);
        // SAFETY: the trees at..end stay where they are, owned by the Closing,
        // which moves each out once or drops it.
        unsafe { trees.set_len(at) };
        Closing { trees, at, end }
    }
}

impl<T> Iterator for Closing<'_, T> {
    type Item = T;

    fn next(&mut self) -> Option<T> {
        if self.at < self.end {
            // SAFETY: at < end: a tree not moved out yet.
            let tree = unsafe { std::ptr::read(self.trees.as_ptr().add(self.at)) };
            self.at += 1;
            Some(tree)
        } else {
            None
        }
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        let n = self.end - self.at;
        (n, Some(n))
    }

    fn fold<B, F: FnMut(B, T) -> B>(mut self, init: B, mut f: F) -> B {
        let (mut acc, base, end) = (init, self.trees.as_ptr(), self.end);
        // The loop keeps its place in a local, not in `self.at` (3.6 M): were `f`
        // to panic, the rest would leak, and none would be dropped twice.
        let mut at = std::mem::replace(&mut self.at, end);
        while at < end {
            // SAFETY: as in `next`.
            acc = f(acc, unsafe { std::ptr::read(base.add(at)) });
            at += 1;
        }
        acc
    }
}

impl<T> Drop for Closing<'_, T> {
    /// Drops the trees not moved out.
    fn drop(&mut self) {
        while self.next().is_some() {}
    }
}

#[cfg(test)]
mod tests {
    use super::Closing;
    use std::rc::Rc;

    // Each value counts its clones alive: none may be dropped twice or leak.
    fn values(n: usize, alive: &Rc<()>) -> Vec<(usize, Rc<()>)> {
        (0..n).map(|i| (i, Rc::clone(alive))).collect()
    }

    #[test]
    fn closing_moves_out_the_tail_once() {
        let alive = Rc::new(());
        let mut v = values(5, &alive);
        let tail: Vec<usize> = Closing::new(&mut v, 2).map(|(i, _)| i).collect();
        assert_eq!(tail, [2, 3, 4]);
        assert_eq!(v.len(), 2);
        // `next` one at a time, then the rest dropped with the iterator.
        let mut closing = Closing::new(&mut v, 0);
        assert_eq!(closing.size_hint(), (2, Some(2)));
        assert_eq!(closing.next().map(|(i, _)| i), Some(0));
        drop(closing);
        assert!(v.is_empty());
        assert_eq!(Rc::strong_count(&alive), 1);
        // A start past the end is nothing.
        let mut v = values(1, &alive);
        assert_eq!(Closing::new(&mut v, 9).count(), 0);
        assert_eq!(v.len(), 1);
    }

    #[test]
    fn closing_leaks_the_rest_when_the_consumer_panics() {
        let alive = Rc::new(());
        let mut v = values(4, &alive);
        let caught = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
            Closing::new(&mut v, 0).fold((), |(), (i, _)| assert!(i < 2))
        }));
        assert!(caught.is_err());
        assert!(v.is_empty());
        // 0 and 1 dropped by the consumer, 2 as it panicked, 3 leaked.
        assert_eq!(Rc::strong_count(&alive), 2);
    }
}
