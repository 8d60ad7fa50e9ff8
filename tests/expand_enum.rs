// What the implementations derived for enums do: one message and one source per
// variant, From per variant marked `from`, transparent variants, inherited formats.
#![deny(warnings)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace cases need the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::io;
use std::num::ParseIntError;

use faultry::Error;

#[derive(Debug)]
struct Leaf(&'static str);

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

impl StdError for Leaf {}

fn source_text(error: &dyn StdError) -> Option<String> {
    error.source().map(ToString::to_string)
}

fn bad_number() -> ParseIntError {
    "x".parse::<u8>().unwrap_err()
}

#[derive(Error, Debug)]
enum AppError {
    #[error("cannot read {path}")]
    Read { path: String, source: io::Error },
    #[error("bad number")]
    Number(#[from] ParseIntError),
    #[error("line {0}: {1}")]
    Syntax(usize, #[source] Leaf),
    #[error("optional")]
    Maybe(#[source] Option<Leaf>),
    #[error("boxed")]
    Boxed(#[source] Box<dyn StdError + Send + Sync>),
    #[error(transparent)]
    Other(Leaf),
    #[error(transparent)]
    Wrapped { inner: Box<AppError> },
    #[error("no fields")]
    Unit,
    #[error("traced {0}")]
    Traced(#[from] Leaf, Backtrace),
}

#[test]
fn every_variant_has_its_message_and_source() {
    let io = io::Error::new(io::ErrorKind::PermissionDenied, "denied");
    let cases: Vec<(AppError, &str, Option<&str>)> = vec![
        (AppError::Read { path: "cfg".into(), source: io }, "cannot read cfg", Some("denied")),
        (AppError::Number(bad_number()), "bad number", Some("invalid digit found in string")),
        (AppError::Syntax(3, Leaf("eof")), "line 3: eof", Some("eof")),
        (AppError::Maybe(Some(Leaf("here"))), "optional", Some("here")),
        (AppError::Maybe(None), "optional", None),
        (AppError::Boxed("boxed up".into()), "boxed", Some("boxed up")),
        (AppError::Other(Leaf("shown through")), "shown through", None),
        (
            AppError::Wrapped { inner: Box::new(AppError::Syntax(1, Leaf("deep"))) },
            "line 1: deep",
            Some("deep"),
        ),
        (AppError::Unit, "no fields", None),
        (AppError::from(Leaf("t")), "traced t", Some("t")),
    ];
    for (error, message, source) in cases {
        assert_eq!(error.to_string(), message);
        assert_eq!(source_text(&error).as_deref(), source, "source of {error:?}");
    }
}

#[test]
fn from_builds_the_variant() {
    fn parse(text: &str) -> Result<u8, AppError> {
        Ok(text.parse::<u8>()?)
    }
    assert!(matches!(parse("x"), Err(AppError::Number(_))));
    assert!(matches!(AppError::from(Leaf("l")), AppError::Traced(Leaf("l"), _)));
}

// The enum's format serves every variant without one of its own, each over its
// own fields.
#[derive(Error, Debug)]
#[error("code {0}")]
enum Inherited {
    First(u8),
    #[error("own {name}")]
    Second { name: &'static str },
    Third(u16),
}

// An enum-level transparent marker makes every variant forward.
#[derive(Error, Debug)]
#[error(transparent)]
enum AllTransparent {
    Io(io::Error),
    Leaf { leaf: Leaf },
}

#[test]
fn enum_level_attributes() {
    assert_eq!(Inherited::First(1).to_string(), "code 1");
    assert_eq!(Inherited::Second { name: "n" }.to_string(), "own n");
    assert_eq!(Inherited::Third(300).to_string(), "code 300");

    let e = AllTransparent::Io(io::Error::other(Leaf("under io")));
    assert_eq!(e.to_string(), "under io");
    assert_eq!(source_text(&e), io::Error::other(Leaf("under io")).source().map(ToString::to_string));
    assert_eq!(AllTransparent::Leaf { leaf: Leaf("l") }.to_string(), "l");
}

// Neither a message nor a source: only the error implementation, with
// `source()` = None for every variant.
#[derive(Error, Debug)]
enum Silent {
    A,
    B(u8),
}

impl fmt::Display for Silent {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        match self {
            Silent::A => f.write_str("silent A"),
            Silent::B(n) => write!(f, "silent B({n})"),
        }
    }
}

#[derive(Error, Debug)]
enum Never {}

#[test]
fn enums_without_messages() {
    assert_eq!(Silent::B(2).to_string(), "silent B(2)");
    assert!(Silent::A.source().is_none());
    fn is_error<E: StdError>() {}
    is_error::<Never>();
}
