// Messages whose format strings name fields ("{code}", "{0:?}") and whose
// arguments refer to fields (".count", ".0.1"), as the generated Display writes
// them.
#![deny(warnings)]

use faultry::Error;
use std::path::{Path, PathBuf};

fn shown(e: &dyn std::error::Error) -> String {
    e.to_string()
}

#[derive(Error, Debug)]
#[error("error {code}")]
struct Named {
    code: u32,
}

#[derive(Error, Debug)]
#[error("{0} and {1:?}")]
struct Tuple(u32, String);

#[derive(Error, Debug)]
#[error("{x:#x}|{x:>8}|{x:08b}|{x:o}|{x:X}|{x:?}|{x:}")]
struct Specs {
    x: u32,
}

#[derive(Error, Debug)]
#[error("{:e} {x:E}", .x)]
struct Exp {
    x: f64,
}

#[test]
fn placeholders_name_fields() {
    let cases: &[(&dyn std::error::Error, &str)] = &[
        (&Named { code: 7 }, "error 7"),
        (&Tuple(1, "two".into()), "1 and \"two\""),
        (&Specs { x: 42 }, "0x2a|      42|00101010|52|2A|42|42"),
        (&Exp { x: 1500.0 }, "1.5e3 1.5E3"),
    ];
    for (error, expected) in cases {
        assert_eq!(shown(*error), *expected);
    }
}

#[derive(Error, Debug)]
#[error("{} / {} / {}", .0, .1.0, .1.1)]
struct Dotted(u8, (u8, &'static str));

#[derive(Error, Debug)]
#[error("{} of {}", .done, .total)]
struct Progress {
    done: u32,
    total: u32,
}

#[derive(Error, Debug)]
#[error("{x} of {total}", x = .count, total = 10)]
struct ExplicitNames {
    count: usize,
}

// The explicit `count` wins over the field of that name, without a duplicate.
#[derive(Error, Debug)]
#[error("{count} (was {count:?})", count = .count * 2)]
struct ExplicitShadowsField {
    count: usize,
}

// `{0}` in a struct with named fields is the first positional argument.
#[derive(Error, Debug)]
#[error("{0} {x} {1}", .x + 1, "end")]
struct PositionalArgs {
    x: u8,
}

#[test]
fn arguments_refer_to_fields() {
    let cases: &[(&dyn std::error::Error, &str)] = &[
        (&Dotted(1, (2, "three")), "1 / 2 / three"),
        (&Progress { done: 3, total: 9 }, "3 of 9"),
        (&ExplicitNames { count: 4 }, "4 of 10"),
        (&ExplicitShadowsField { count: 4 }, "8 (was 8)"),
        (&PositionalArgs { x: 5 }, "6 5 end"),
    ];
    for (error, expected) in cases {
        assert_eq!(shown(*error), *expected);
    }
}

#[derive(Error, Debug)]
#[error("digits {}", .items.iter().fold(0, |acc, x| acc * 10 + x))]
struct Closure {
    items: Vec<u32>,
}

#[derive(Error, Debug)]
#[error("parsed {n}, doubled {d}", n = .text.parse::<u32>().unwrap_or(0), d = ::core::convert::identity::<u32>(.n * 2))]
struct Turbofish {
    text: &'static str,
    n: u32,
}

#[derive(Error, Debug)]
#[error("{state} / {}", if *.ok { "fine" } else { "broken" }, state = match *.code { 0 => "zero", _ => "other" })]
struct ControlFlow {
    ok: bool,
    code: i32,
}

#[derive(Error, Debug)]
#[error("{len} chars, upper {}", .name.to_uppercase(), len = .name.chars().count())]
struct Methods {
    name: String,
}

#[test]
fn arguments_are_any_expression() {
    let cases: &[(&dyn std::error::Error, &str)] = &[
        (
            &Closure {
                items: vec![1, 2, 3],
            },
            "digits 123",
        ),
        (&Turbofish { text: "12", n: 5 }, "parsed 12, doubled 10"),
        (&ControlFlow { ok: false, code: 0 }, "zero / broken"),
        (&ControlFlow { ok: true, code: 3 }, "other / fine"),
        (
            &Methods {
                name: "héllo".into(),
            },
            "5 chars, upper HÉLLO",
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(shown(*error), *expected);
    }
}

// As deep as the derive takes: the attribute's bracket and parenthesis and 510
// parentheses make 512.
mod deepest {
    #![allow(clippy::double_parens)]
    use faultry::Error;

    #[derive(Error, Debug)]
    #[error("{}", ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((.0 + 1)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))]
    pub struct Deepest(pub u8);
}
use deepest::Deepest;

const LIMIT: u32 = 10;

// `{LIMIT}` is no field: the constant in scope is used.
#[derive(Error, Debug)]
#[error("{value} is over {LIMIT}")]
struct OverLimit {
    value: u32,
}

#[derive(Error, Debug)]
#[error("{r#type} {{literal}} }}")]
struct RawField {
    r#type: &'static str,
}

#[derive(Error, Debug)]
#[error("cannot read {path}, {dir}, {path:?}")]
struct Paths {
    path: PathBuf,
    dir: &'static Path,
}

#[test]
fn names_that_are_not_plain_fields() {
    assert_eq!(OverLimit { value: 12 }.to_string(), "12 is over 10");
    assert_eq!(Deepest(41).to_string(), "42");
    assert_eq!(RawField { r#type: "kind" }.to_string(), "kind {literal} }");
    let paths = Paths {
        path: PathBuf::from("a/b.txt"),
        dir: Path::new("/tmp"),
    };
    assert_eq!(paths.to_string(), "cannot read a/b.txt, /tmp, \"a/b.txt\"");
}

// Shown only with `{:?}`: `T: Debug` is all the message needs.
#[derive(Error, Debug)]
#[error("got {0:?}")]
struct Got<T>(T);

#[derive(Error, Debug)]
enum Mixed<A, B> {
    #[error("first {0:?}")]
    First(A),
    #[error("second {value:?} at {at}")]
    Second { value: B, at: usize },
}

#[derive(Debug)]
struct DebugOnly;

#[test]
fn generic_fields_need_only_the_trait_they_are_shown_with() {
    assert_eq!(Got(vec![1, 2]).to_string(), "got [1, 2]");
    assert_eq!(Got(DebugOnly).to_string(), "got DebugOnly");
    let first: Mixed<DebugOnly, DebugOnly> = Mixed::First(DebugOnly);
    assert_eq!(first.to_string(), "first DebugOnly");
    let second: Mixed<DebugOnly, Vec<u8>> = Mixed::Second {
        value: vec![7],
        at: 3,
    };
    assert_eq!(second.to_string(), "second [7] at 3");
}

// A placeholder naming a field whose name is not all ASCII: the format macro
// captures the field's binding itself.
#[derive(Error, Debug)]
#[error("{größe} bytes, {naïve:?}")]
struct NonAscii {
    größe: usize,
    naïve: bool,
}

#[test]
fn placeholders_naming_non_ascii_fields() {
    let e = NonAscii { größe: 3, naïve: true };
    assert_eq!(e.to_string(), "3 bytes, true");
}
