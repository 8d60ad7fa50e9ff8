// What the implementations derived for structs do: messages, the source chain,
// From conversions and transparent forwarding.
#![deny(warnings)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace cases need the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::io;

use faultry::Error;

#[derive(Debug)]
struct Leaf(&'static str);

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

impl StdError for Leaf {}

fn io_error() -> io::Error {
    io::Error::new(io::ErrorKind::NotFound, "no such file")
}

/// The message of `error.source()`, if there is one.
fn source_text(error: &dyn StdError) -> Option<String> {
    error.source().map(ToString::to_string)
}

#[derive(Error, Debug)]
#[error("read {path}: {source}")]
struct ReadError {
    path: String,
    source: io::Error,
}

#[derive(Error, Debug)]
#[error("parse failed")]
struct Marked {
    #[source]
    cause: Leaf,
}

#[derive(Error, Debug)]
#[error("positional")]
struct Positional(u8, #[source] Leaf);

#[derive(Error, Debug)]
#[error("maybe")]
struct MaybeSource {
    source: Option<Leaf>,
}

#[derive(Error, Debug)]
#[error("boxed")]
struct Boxed {
    #[source]
    inner: Box<dyn StdError + Send + Sync>,
}

#[derive(Error, Debug)]
#[error("plain")]
struct NoSource {
    code: u8,
}

#[derive(Error, Debug)]
#[error("unit")]
struct Unit;

#[derive(Error, Debug)]
struct NoDisplay {
    source: Leaf,
}

impl fmt::Display for NoDisplay {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("hand-written")
    }
}

#[test]
fn messages_and_sources() {
    let cases: Vec<(Box<dyn StdError>, &str, Option<&str>)> = vec![
        (
            Box::new(ReadError { path: "a.txt".into(), source: io_error() }),
            "read a.txt: no such file",
            Some("no such file"),
        ),
        (Box::new(Marked { cause: Leaf("bad digit") }), "parse failed", Some("bad digit")),
        (Box::new(Positional(1, Leaf("inner"))), "positional", Some("inner")),
        (Box::new(MaybeSource { source: Some(Leaf("was there")) }), "maybe", Some("was there")),
        (Box::new(MaybeSource { source: None }), "maybe", None),
        (Box::new(Boxed { inner: Box::new(Leaf("in a box")) }), "boxed", Some("in a box")),
        (Box::new(Boxed { inner: "from a str".into() }), "boxed", Some("from a str")),
        (Box::new(NoSource { code: 3 }), "plain", None),
        (Box::new(Unit), "unit", None),
        (Box::new(NoDisplay { source: Leaf("kept") }), "hand-written", Some("kept")),
    ];
    for (error, message, source) in cases {
        assert_eq!(error.to_string(), message);
        assert_eq!(source_text(&*error).as_deref(), source, "source of {error:?}");
    }
}

#[derive(Error, Debug)]
#[error("config")]
struct ConfigError {
    #[from]
    source: io::Error,
}

#[derive(Error, Debug)]
#[error("number")]
struct NumberError(#[from] std::num::ParseIntError);

#[derive(Error, Debug)]
#[error("optional")]
struct OptionalFrom {
    #[from]
    source: Option<Leaf>,
}

#[derive(Error, Debug)]
#[error("traced")]
struct TracedFrom {
    #[from]
    source: Leaf,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("maybe traced")]
struct MaybeTracedFrom {
    #[from]
    source: Leaf,
    #[backtrace]
    backtrace: Option<Backtrace>,
}

fn parse(text: &str) -> Result<u8, NumberError> {
    Ok(text.parse::<u8>()?)
}

#[test]
fn from_conversions() {
    let e = ConfigError::from(io_error());
    assert_eq!(source_text(&e).as_deref(), Some("no such file"));

    let e = parse("x").unwrap_err();
    assert_eq!(e.0, "x".parse::<u8>().unwrap_err());
    assert!(e.source().is_some());

    // `From<E>` for an `Option<E>` field, not `From<Option<E>>`.
    let e = OptionalFrom::from(Leaf("wrapped"));
    assert_eq!(source_text(&e).as_deref(), Some("wrapped"));

    // The conversion fills the backtrace field beside the source.
    let e = TracedFrom::from(Leaf("t"));
    assert_eq!(e.source.0, "t");
    let _: &Backtrace = &e.backtrace;
    let e = MaybeTracedFrom::from(Leaf("m"));
    assert!(e.backtrace.is_some());
}

#[derive(Error, Debug)]
#[error(transparent)]
struct Transparent(io::Error);

#[derive(Error, Debug)]
#[error(transparent)]
struct TransparentNamed {
    inner: ReadError,
}

#[derive(Error, Debug)]
#[error(transparent)]
struct TransparentBoxed(Box<dyn StdError + Send + Sync>);

#[test]
fn transparent_forwards_display_and_source() {
    let e = Transparent(io_error());
    assert_eq!(e.to_string(), "no such file");
    assert!(e.source().is_none(), "io::Error::new(kind, &str) has no source");

    // The wrapper is invisible: its source is the inner error's source.
    let e = TransparentNamed { inner: ReadError { path: "p".into(), source: io_error() } };
    assert_eq!(e.to_string(), "read p: no such file");
    assert_eq!(source_text(&e).as_deref(), Some("no such file"));

    let e = TransparentBoxed(Box::new(Marked { cause: Leaf("deep") }));
    assert_eq!(e.to_string(), "parse failed");
    assert_eq!(source_text(&e).as_deref(), Some("deep"));
}
