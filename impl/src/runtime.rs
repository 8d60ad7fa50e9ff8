//! `__runtime!`: what the runtime crate needs to know of the compiler, decided by
//! this crate's build script, so that the runtime crate needs no build script of
//! its own (its compile, link and run were on the critical path of a clean build).
//!
//! The runtime wraps its code in the macro and writes its conditions as `cfg`s:
//! `faultry_provide` (the compiler offers `std::error::Request`: nightly's
//! error_generic_member_access), `faultry_diagnostic` (the `#[diagnostic]`
//! namespace with `on_unimplemented`, Rust 1.78) and `faultry_do_not_recommend`
//! (Rust 1.85). In every `#[cfg(..)]` and in the condition of every
//! `#[cfg_attr(.., ..)]`, the macro replaces those names with `all()` (true) or
//! `any()` (false); the rest passes through with its spans.
//!
//! When the compiler offers `provide`, an item under a condition that names
//! `faultry_provide` (up to its `;` or its `{ .. }`) gets the span of the call: it
//! uses the unstable API, which this macro, like the derive, allows the code it
//! writes (`allow_internal_unstable`), so that the runtime crate needs no feature
//! gate either. What another macro of the runtime writes is that macro's code
//! once expanded, so such an item is wrapped in a call of its own inside that
//! macro; the outer call passes a nested one (`__runtime` `!` group) on untouched.
//!
//! Written for an unoptimised proc-macro crate: one loop, no closures, and the
//! bridge's own way of building token streams (`Closing`). Instructions of this
//! crate's compile and link (callgrind, CARGO_INCREMENTAL=0): 0.83 G without the
//! macro, 24 M more for the macro alone (its registration), 58 M more for this
//! file; a first version in several functions with closures, iterator adapters
//! and `guarded` cost 132 M in all.

use crate::rebuild::Closing;
use proc_macro::{Delimiter, Group, Ident, Span, TokenStream, TokenTree};

pub fn expand(input: TokenStream) -> TokenStream {
    let mut out = Vec::new();
    rewrite(input, ITEMS, &mut out);
    Closing::new(&mut out, 0).collect()
}

// What `rewrite` reads: items (their tokens given the call's span, or not), the
// inside of an attribute (and in it, what follows `cfg` or `cfg_attr`), a
// condition, the arguments of a `cfg_attr`.
const ITEMS: u8 = 0;
const ITEMS_AT_CALL: u8 = 1;
const ATTRIBUTE: u8 = 2;
const AFTER_CFG: u8 = 3;
const AFTER_CFG_ATTR: u8 = 4;
const CONDITION: u8 = 5;
const CFG_ATTR: u8 = 6;

/// Appends `input`, read as `mode` says, to `out` with the conditions rewritten,
/// nested groups too. Whether a condition read names `faultry_provide` (and then
/// the compiler offers it).
fn rewrite(input: TokenStream, mut mode: u8, out: &mut Vec<TokenTree>) -> bool {
    let at_call = mode == ITEMS_AT_CALL;
    let mut provide = false;
    // In items: till the end of one to be given the call's span (a `;` or a
    // `{ .. }`); the last token was `#`; tokens of a nested call still to pass
    // (`!` and its group).
    let (mut respan, mut hash, mut nested) = (false, false, 0);
    for mut token in input {
        let after_hash = std::mem::replace(&mut hash, false);
        if nested > 0 {
            nested -= 1;
            out.push(token);
            continue;
        }
        let here = at_call || respan;
        let mut end = false;
        match &mut token {
            TokenTree::Group(group) => {
                let inner = match mode {
                    ITEMS | ITEMS_AT_CALL
                        if after_hash && group.delimiter() == Delimiter::Bracket =>
                    {
                        ATTRIBUTE
                    }
                    ITEMS | ITEMS_AT_CALL if here => ITEMS_AT_CALL,
                    ITEMS | ITEMS_AT_CALL => ITEMS,
                    AFTER_CFG | CONDITION | CFG_ATTR => CONDITION,
                    AFTER_CFG_ATTR => CFG_ATTR,
                    _ => ITEMS,
                };
                let start = out.len();
                let named = rewrite(group.stream(), inner, out);
                if inner == ATTRIBUTE {
                    respan |= named && cfg!(faultry_provide);
                } else {
                    provide |= named;
                }
                end = respan && group.delimiter() == Delimiter::Brace;
                let span = if here {
                    Span::call_site()
                } else {
                    group.span()
                };
                let stream = Closing::new(out, start).collect();
                *group = Group::new(group.delimiter(), stream);
                group.set_span(span);
                if mode == AFTER_CFG || mode == AFTER_CFG_ATTR {
                    mode = ITEMS;
                }
            }
            TokenTree::Punct(punct) => {
                let c = punct.as_char();
                hash = c == '#';
                end = respan && c == ';';
                if mode == CFG_ATTR && c == ',' {
                    // The attribute that `cfg_attr` applies.
                    mode = ITEMS;
                }
            }
            TokenTree::Ident(ident) => {
                let name = ident.to_string();
                let value = match name.as_str() {
                    "faultry_provide" => Some(cfg!(faultry_provide)),
                    "faultry_diagnostic" => Some(cfg!(faultry_diagnostic)),
                    "faultry_do_not_recommend" => Some(cfg!(faultry_do_not_recommend)),
                    _ => None,
                };
                match (mode, value) {
                    (CONDITION | CFG_ATTR, Some(value)) => {
                        provide |= name == "faultry_provide";
                        let span = ident.span();
                        let word = if value { "all" } else { "any" };
                        out.push(TokenTree::Ident(Ident::new(word, span)));
                        let mut empty = Group::new(Delimiter::Parenthesis, TokenStream::new());
                        empty.set_span(span);
                        token = TokenTree::Group(empty);
                    }
                    (ATTRIBUTE, _) if name == "cfg" => mode = AFTER_CFG,
                    (ATTRIBUTE, _) if name == "cfg_attr" => mode = AFTER_CFG_ATTR,
                    (ATTRIBUTE, _) => mode = ITEMS,
                    (ITEMS | ITEMS_AT_CALL, _) if name == "__runtime" => nested = 2,
                    _ => {}
                }
            }
            TokenTree::Literal(_) => {}
        }
        if here {
            if let TokenTree::Group(_) = token {
            } else {
                token.set_span(Span::call_site());
            }
        }
        respan &= !end;
        out.push(token);
    }
    provide
}
