// The token bridge: every kind of token goes to the engine's codec and back and
// must return with the same kind, text, raw-ness, spacing, delimiter and span.
// `__bridge_roundtrip!` expands to `true`, or to a compile error that names the
// first token that came back different.
//
// The answer is a constant, known at compile time.
#![allow(clippy::assertions_on_constants)]

use faultry_impl::{__bridge_call_site, __bridge_echo, __bridge_rebuild, __bridge_roundtrip};

#[test]
fn identifiers() {
    assert!(__bridge_roundtrip!(a _b C3 __x _ Self self super crate fn struct union async));
    assert!(__bridge_roundtrip!(r#type r#fn r#match r#union r#async r#abc));
    assert!(__bridge_roundtrip!(ñandú 変数 Größe r#ñu));
}

#[test]
fn punctuation_alone_and_joint() {
    // Each character alone; then every compound operator, whose characters but
    // the last are joint.
    assert!(__bridge_roundtrip!(+ - * / % ^ ! & | = > < @ . , ; : # $ ? ~));
    assert!(__bridge_roundtrip!(&& || << >> += -= *= /= %= ^= &= |= <<= >>= == != >= <=));
    assert!(__bridge_roundtrip!(.. ... ..= :: -> => <- ## $$ ?? ~~ @@ ;; ,, !!));
    // A lifetime is a joint `'` before an identifier.
    assert!(__bridge_roundtrip!('a 'static '_ &'a mut T));
}

#[test]
fn literals() {
    assert!(
        __bridge_roundtrip!("" "plain" "esc\n\t\r\0\"\\\'\u{1F600}\x41" "line\
        continued" "{} {{}}")
    );
    assert!(__bridge_roundtrip!(r"raw" r#"ha"sh"# r##"x"#y"## r"\n"));
    assert!(__bridge_roundtrip!(b"bytes\xff\n" br"raw" br#"r"q"# b""));
    assert!(__bridge_roundtrip!(c"cstr" c"esc\x7f\u{e9}" cr"raw" cr#"c"q"#));
    assert!(__bridge_roundtrip!('c' '\n' '\'' '\u{1F600}' 'é' b'b' b'\'' b'\xff'));
    assert!(
        __bridge_roundtrip!(0 1 1u8 1_000i64 0x_ff_u8 0o17 0b1010_1010 1usize 340282366920938463463374607431768211455u128)
    );
    assert!(__bridge_roundtrip!(1.5 1.5f32 1e10 2.5E-3 1f64 0.1 1_0.0_1 [1.]));
    assert!(__bridge_roundtrip!(-1 - 2.5 - 3));
    assert!(__bridge_roundtrip!("suffixed"x 'c'y 1z));
    // Integers and strings that the bridge makes with `Literal`'s constructors
    // rather than by lexing, and their neighbours that it lexes.
    assert!(__bridge_roundtrip!(7 10 99 123456789 1234567890 4294967296 00 01 0_1 1_ 9e1));
    assert!(__bridge_roundtrip!(" " "a {b} c-d_e ~!@#$%^&*()" "it's" "tab\there" "x\\" "é"));
}

#[test]
fn groups() {
    assert!(__bridge_roundtrip!(() [] {} (a [b {c (d)} e] f) {[{[()]}]}));
    assert!(__bridge_roundtrip!(
        fn f<T: Clone>(x: &[T]) -> Vec<T> {
            x.iter().map(|v| v.clone()).collect()
        }
    ));
}

// A fragment of a macro_rules macro reaches a proc macro wrapped in a group
// without delimiters.
macro_rules! through_fragments {
    ($e:expr, $t:ty) => {
        __bridge_roundtrip!($e $t [$e])
    };
}

#[test]
fn invisible_groups() {
    assert!(through_fragments!(1 + 2, Vec<u8>));
}

// `$crate` in the output of a macro_rules macro is an identifier that
// `Ident::new` refuses to make; it must come back as the input's own token.
macro_rules! through_dollar_crate {
    () => {
        __bridge_roundtrip!($crate::x [$crate] $crate)
    };
}

#[test]
fn dollar_crate() {
    assert!(through_dollar_crate!());
}

#[test]
fn doc_comments() {
    assert!(__bridge_roundtrip!(
        /// Outer "quoted" doc.
        /** Block doc. */
        struct S {
            //! Inner doc.
            field: u8,
        }
    ));
}

// Groups 600 deep, past the 512 that the derive accepts, so that the bridge is
// never what stops a deep input: the engine reports it. Each step wraps the
// trees in twelve groups of every delimiter, with an identifier at each level;
// the second value is the trees as text, to count the depth that was built.
macro_rules! nested {
    ([$($inner:tt)*]) => {
        (__bridge_roundtrip!($($inner)*), stringify!($($inner)*))
    };
    ([$($inner:tt)*] $step:tt $($steps:tt)*) => {
        nested!([a (b [c {d (e [f {g (h [i {j (k [l { $($inner)* }])}])}])}])] $($steps)*)
    };
}

#[test]
fn deep_nesting() {
    let (same, text) = nested!([x]
        0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9
        0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9
    );
    assert!(same);
    let (mut depth, mut deepest) = (0, 0);
    for c in text.chars() {
        match c {
            '(' | '[' | '{' => depth += 1,
            ')' | ']' | '}' => depth -= 1,
            _ => {}
        }
        deepest = deepest.max(depth);
    }
    assert_eq!(deepest, 600);
}

// Tokens the engine writes at the call site. `__bridge_call_site!` rebuilds its
// input as if the engine had written it all there: it must give the input's
// trees, every one at the call site.
#[test]
fn call_site_tokens() {
    assert!(__bridge_call_site!(
        #[automatically_derived]
        impl<'a, T: ::core::fmt::Debug + 'a> ::core::fmt::Display for X<'a, T> {
            fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result {
                ::core::write!(f, "{} {:?}", self.0, &self.1)
            }
        }
    ));
    // Joint and alone punctuation, lifetimes, an inner attribute.
    assert!(__bridge_call_site!(#![x] a::b <<= >>= .. ..= => -> && || &'a mut T '_ ::<>));
    assert!(__bridge_call_site!(r#type r#fn r#match x _ self Self super crate ñandú));
    assert!(
        __bridge_call_site!(0 1u8 1_000 "" "s\n\t\\\"" 'c' 1.5 0x1f 1e3 b"x" r"raw" "é" "\u{1F600}" "a\x7f" "s"x 7 123456789 "a {b} c-d ~!")
    );
    assert!(__bridge_call_site!(([{}]) (a (b (c (d)))) ([x] y) {}));
}

// Groups without delimiters (macro_rules fragments) and `$crate` at the call site.
// All of these records carry the call site, so the input identifiers kept for
// reuse (`$crate`, names past ASCII) share one span id: the lookup by text and the
// compiler's own check of a name past ASCII are taken too.
macro_rules! call_site_fragments {
    ($e:expr, $t:ty) => {
        __bridge_call_site!(a b c $e d e [$t] $crate::x f g h ñandú $crate Größe)
    };
}

#[test]
fn call_site_fragments_and_dollar_crate() {
    assert!(call_site_fragments!(-1 + 2, Vec<u8>));
}

__bridge_echo! {
    fn echoed<'a>(x: u32, s: &'a str, _same: &'a str) -> (u32, &'a str, &'static str, char, [u8; 2]) {
        (x << 2 | 1, &s[1..], r#"r"aw"#, '\'', *b"\x01z")
    }
}

#[test]
fn echoed_code_runs() {
    assert_eq!(echoed(3, "abc", ""), (13, "bc", "r\"aw", '\'', [1, b'z']));
}

// Engine output written by hand, to check that the rebuilding side accepts the
// record format and refuses, without panicking, whatever breaks it. Records
// (engine/syntax/tokens.hpp), u32 little-endian:
//   0 ident: flags (1 raw, 2 resolved elsewhere, 4 known), [resolved at], span, len, bytes
//   1 punct: char, flags (1 joint, 2 resolved elsewhere), [resolved at], span
//   2 literal: span, len, bytes
//   3 open: delimiter (| 4: resolved elsewhere), [resolved at], 3 spans     4 close
#[test]
fn engine_output_is_checked() {
    // Every span id stands for the call site here: out-of-range ids are not an error.
    let accepted = [
        (__bridge_rebuild!(0 0  7 0 0 0  1 0 0 0  b'x'), "x"),
        (
            __bridge_rebuild!(0 1  255 255 255 255  4 0 0 0  b't' b'y' b'p' b'e'),
            "r#type",
        ),
        (__bridge_rebuild!(0 0  0 0 0 0  2 0 0 0  195 169), "\u{e9}"),
        (
            __bridge_rebuild!(1 b'+' 1  0 0 0 0  1 b'=' 0  0 0 0 0),
            "+=",
        ),
        (
            __bridge_rebuild!(2  0 0 0 0  3 0 0 0  b'"' b's' b'"'),
            "\"s\"",
        ),
        (
            __bridge_rebuild!(3 1  0 0 0 0  0 0 0 0  0 0 0 0  3 2  0 0 0 0  0 0 0 0  0 0 0 0  4 4),
            "{ [] }",
        ),
        (__bridge_rebuild!(), ""),
        // Flag 2 (and delimiter bit 4): resolved as at the span id that follows.
        (__bridge_rebuild!(0 2  9 0 0 0  0 0 0 0  4 0 0 0  b's' b'e' b'l' b'f'), "self"),
        (__bridge_rebuild!(1 b'.' 2  9 0 0 0  0 0 0 0), "."),
        (__bridge_rebuild!(3 4  9 0 0 0  0 0 0 0  0 0 0 0  0 0 0 0  4), "()"),
        // Flag 4: a name the engine knows `Ident::new` accepts, made unchecked.
        (__bridge_rebuild!(0 5  0 0 0 0  4 0 0 0  b't' b'y' b'p' b'e'), "r#type"),
    ];
    for (got, want) in accepted {
        assert_eq!(got, want);
    }
    let rejected = [
        __bridge_rebuild!(0 0  0 0 0 0  2 0 0 0  b'x'), // text shorter than its length
        __bridge_rebuild!(0 0  0 0),                    // record cut short
        __bridge_rebuild!(9),                           // no such record
        __bridge_rebuild!(4),                           // close without open
        __bridge_rebuild!(3 0  0 0 0 0  0 0 0 0  0 0 0 0), // open without close
        __bridge_rebuild!(3 8  0 0 0 0  0 0 0 0  0 0 0 0  4), // no such delimiter
        __bridge_rebuild!(1 b'a' 0  0 0 0 0),           // not punctuation
        __bridge_rebuild!(1 b'+' 4  0 0 0 0),           // unknown punctuation flag
        __bridge_rebuild!(0 8  0 0 0 0  1 0 0 0  b'x'), // unknown identifier flag
        __bridge_rebuild!(0 4  0 0 0 0  2 0 0 0  b'1' b'x'), // known, wrongly: the panic is caught
        __bridge_rebuild!(0 0  0 0 0 0  2 0 0 0  b'1' b'x'), // not an identifier
        __bridge_rebuild!(0 0  0 0 0 0  0 0 0 0),       // empty identifier
        __bridge_rebuild!(0 1  0 0 0 0  4 0 0 0  b's' b'e' b'l' b'f'), // `self` cannot be raw
        __bridge_rebuild!(0 0  0 0 0 0  1 0 0 0  255),  // not UTF-8
        __bridge_rebuild!(0 0  0 0 0 0  3 0 0 0  195 169 b'-'), // `é-`, left to the compiler's check
        __bridge_rebuild!(2  0 0 0 0  3 0 0 0  b'1' b' ' b'2'), // two literals
        __bridge_rebuild!(2  0 0 0 0  1 0 0 0  b'x'),           // an identifier, not a literal
        // Each layout's fixed part one byte short.
        __bridge_rebuild!(1 b'+' 0  0 0 0),
        __bridge_rebuild!(1 b'.' 2  9 0 0 0  0 0 0),
        __bridge_rebuild!(0 2  9 0 0 0  0 0 0 0  4 0 0),
        __bridge_rebuild!(3 0  0 0 0 0  0 0 0 0  0 0 0),
        __bridge_rebuild!(3 4  9 0 0 0  0 0 0 0  0 0 0 0  0 0 0),
        __bridge_rebuild!(2  0 0 0 0  1 0 0),
        __bridge_rebuild!(3 12  9 0 0 0  0 0 0 0  0 0 0 0  0 0 0 0  4), // no such delimiter, elsewhere
    ];
    for (case, got) in rejected.iter().enumerate() {
        assert_eq!(*got, "rejected", "case {case}");
    }
}

// Call-site records (span id 255 255 255 255) whose text, written out, would not
// lex back the same: each tree is made on its own.
#[test]
fn call_site_records_whose_text_lexes_otherwise() {
    let cases = [
        // `x //y`: joint `/` before `/` would open a comment.
        (
            __bridge_rebuild!(0 0  255 255 255 255  1 0 0 0  b'x'  1 b'/' 1  255 255 255 255
                1 b'/' 0  255 255 255 255  0 0  255 255 255 255  1 0 0 0  b'y'
                0 0  255 255 255 255  1 0 0 0  b'z'),
            "x // y z",
        ),
        // `x ## y z`: two pounds are one reserved token since edition 2024.
        (
            __bridge_rebuild!(0 0  255 255 255 255  1 0 0 0  b'x'  1 b'#' 1  255 255 255 255
                1 b'#' 0  255 255 255 255  0 0  255 255 255 255  1 0 0 0  b'y'
                0 0  255 255 255 255  1 0 0 0  b'z'),
            "x ## y z",
        ),
        // `(x y z +)` with a joint `+` last in its group.
        (
            __bridge_rebuild!(3 0  255 255 255 255  255 255 255 255  255 255 255 255
                0 0  255 255 255 255  1 0 0 0  b'x'  0 0  255 255 255 255  1 0 0 0  b'y'
                0 0  255 255 255 255  1 0 0 0  b'z'  1 b'+' 1  255 255 255 255  4),
            "(x y z +)",
        ),
        // A joint `'` before a raw identifier, and a joint `&` before a lifetime.
        (
            __bridge_rebuild!(1 b'&' 1  255 255 255 255  1 39 1  255 255 255 255
                0 0  255 255 255 255  1 0 0 0  b'a'  1 39 1  255 255 255 255
                0 1  255 255 255 255  1 0 0 0  b'b'  0 0  255 255 255 255  1 0 0 0  b'c'),
            "&'a 'r#b c",
        ),
        // A negative literal is one tree; its text would be two.
        (
            __bridge_rebuild!(0 0  255 255 255 255  1 0 0 0  b'x'  2  255 255 255 255  2 0 0 0  b'-' b'1'
                0 0  255 255 255 255  1 0 0 0  b'y'  0 0  255 255 255 255  1 0 0 0  b'z'),
            "x -1 y z",
        ),
    ];
    for (got, want) in cases {
        assert_eq!(got, want);
    }
}
