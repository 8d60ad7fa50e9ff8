//! The proc macros of the bridge's own tests (`impl/tests/bridge*.rs`), behind the
//! `bridge-tests` feature: the crate root registers each as a one-line shim.

use crate::abi::{self, Call, FLAG_PROVIDE};
use crate::flatten::{flatten_at, Flat};
use crate::rebuild::{rebuild, Builder};
use crate::wire::{next_rec, Rec, TokKind, CALL_SITE};
use crate::{compile_error, guarded, through_engine, INTERNAL_ERROR};
use proc_macro::{Delimiter, Group, Literal, Span, TokenStream, TokenTree};

/// `__bridge_roundtrip!`: sends the tokens through the engine's decoder and encoder
/// and expands to `true` when they come back identical, spans included; else to a
/// compile error naming the first difference.
pub(crate) fn roundtrip(input: TokenStream) -> TokenStream {
    let (flat, output) = match through_engine(input.clone(), Call::Echo) {
        Some(through) => through,
        None => return compile_error("faultry_echo failed"),
    };
    match rebuild(&output, &flat) {
        Some(built) => verdict(first_difference(input, built)),
        None => compile_error("rebuilding failed"),
    }
}

/// `__bridge_echo!`: expands to its input after a trip through the engine's codec,
/// so that a test can run the rebuilt code.
pub(crate) fn echo(input: TokenStream) -> TokenStream {
    guarded(|| {
        let (flat, output) = through_engine(input, Call::Echo)?;
        rebuild(&output, &flat)
    })
    .unwrap_or_else(|| compile_error(INTERNAL_ERROR))
}

/// `__bridge_rebuild!`: rebuilds hand-written engine output, a list of byte values
/// (integers or `b'c'`), with every span id standing for the call site, and expands
/// to a string literal: the rebuilt tokens as text, or "rejected". For the tests of
/// the checks on the engine's output.
pub(crate) fn rebuild_bytes(input: TokenStream) -> TokenStream {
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
    let text =
        guarded(|| rebuild(&bytes, &flat)).map_or("rejected".to_owned(), |built| built.to_string());
    TokenTree::Literal(Literal::string(&text)).into()
}

/// `__bridge_call_site!`: rebuilds its input as if the engine had written every
/// token at the call site, and expands to `true` when that gives the input's trees
/// (kind, text, spacing, delimiter), every one at the call site; else to a compile
/// error naming the first difference. For the tests of the identifiers only the
/// compiler's own tokens can be, found by their text.
pub(crate) fn call_site(input: TokenStream) -> TokenStream {
    let built = flatten_at(input.clone(), true)
        .and_then(|flat| rebuild(&abi::call_engine(&flat.bytes, Call::Echo)?, &flat));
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
pub(crate) fn compare(input: TokenStream) -> TokenStream {
    match compare_file(input) {
        Ok(counts) => format!("{counts:?}").parse().unwrap_or_default(),
        Err(message) => compile_error(&message),
    }
}

/// The engine's output as records, groups checked to match. None on anything
/// malformed.
fn decode(bytes: &[u8]) -> Option<Vec<Rec<'_>>> {
    let (mut recs, mut depth, mut rest) = (Vec::new(), 0usize, bytes);
    while !rest.is_empty() {
        let mut rec = Rec::BLANK;
        if !next_rec(&mut rest, &mut rec) {
            return None;
        }
        if rec.kind == TokKind::Open {
            depth += 1;
        } else if rec.kind == TokKind::Close {
            depth = depth.checked_sub(1)?;
        }
        recs.push(rec);
    }
    (depth == 0).then_some(recs)
}

/// `true`, or a compile error with the difference found.
fn verdict(difference: Option<String>) -> TokenStream {
    match difference {
        None => "true".parse().unwrap_or_default(),
        Some(difference) => compile_error(&difference),
    }
}

/// How a token tree looks, for the bridge's tests: kind, text, spacing, delimiter
/// and span (a span's Debug form identifies it).
fn describe(tree: &TokenTree) -> String {
    let shape = match tree {
        TokenTree::Ident(ident) => format!("identifier `{ident}`"),
        TokenTree::Punct(punct) => format!("punct `{}` {:?}", punct.as_char(), punct.spacing()),
        TokenTree::Literal(literal) => format!("literal `{literal}`"),
        TokenTree::Group(group) => format!("group {:?}", group.delimiter()),
    };
    format!("{shape} at {:?}", tree.span())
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

/// What the records of the engine's output say the trees are, in `describe`'s
/// words with spans, a group before its contents and "end" after them.
fn describe_records(bytes: &[u8], flat: &Flat) -> Option<Vec<String>> {
    let builder = Builder::new(flat);
    let describe_rec = |rec: &Rec| {
        let shape = match rec.kind {
            TokKind::Ident => format!(
                "identifier `{}{}`",
                if rec.flag { "r#" } else { "" },
                rec.text
            ),
            TokKind::Punct => format!("punct `{}` {:?}", char::from(rec.ch), rec.spacing()),
            TokKind::Literal => format!("literal `{}`", rec.text),
            TokKind::Open => format!("group {:?}", rec.delimiter()),
            TokKind::Close => return "end".to_owned(),
        };
        let span = builder.span(rec).unwrap_or_else(Span::call_site);
        format!("{shape} at {span:?}")
    };
    Some(decode(bytes)?.iter().map(describe_rec).collect())
}

/// `describe_records` of the trees themselves.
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
            let (flat, output) =
                through_engine(item.clone(), Call::Expand(flags)).ok_or("the engine failed")?;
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
                let recs = recs.iter().filter(|rec| rec.kind != TokKind::Close);
                trees += recs.clone().count();
                at_user_spans += recs.filter(|rec| rec.span != CALL_SITE).count();
            }
        }
    }
    Ok((items.len(), trees, at_user_spans))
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
