// Error types at the edges of what the derive accepts. Each must compile without
// a warning; the few assertions check that the accepted form means what it says.
#![deny(warnings)]
#![allow(dead_code)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace cases need the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::io;

use faultry::Error;

#[derive(Debug)]
pub struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl StdError for Leaf {}

// A field named `source` is the source without any attribute, whatever its type.
#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    source: io::Error,
}

#[derive(Error, Debug)]
#[error("boxed")]
pub struct Boxed {
    source: Box<dyn StdError + Send + Sync + 'static>,
}

// `From` may fill one backtrace field beside the source.
#[derive(Error, Debug)]
#[error("parse failed")]
pub struct ParseError {
    #[from]
    source: std::num::ParseIntError,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("traced")]
pub struct Traced {
    #[from]
    source: Leaf,
    #[backtrace]
    trace: std::backtrace::Backtrace,
}

// The from field may itself be the backtrace field; nothing else may stand beside it.
#[derive(Error, Debug)]
#[error("forwarded")]
pub struct Forwarded {
    #[from]
    #[backtrace]
    source: Leaf,
}

// `#[from]` implies `#[source]`; writing both on one field is fine.
#[derive(Error, Debug)]
#[error("both")]
pub struct Both(#[from] #[source] Leaf);

// A `'static` reference is an acceptable source type.
#[derive(Error, Debug)]
#[error("static")]
pub struct StaticRef {
    #[source]
    cause: &'static Leaf,
}

// A lifetime elsewhere in the item is no concern of the source.
#[derive(Error, Debug)]
#[error("{name}")]
pub struct Named<'a> {
    name: &'a str,
    #[source]
    cause: Box<dyn StdError + Send + Sync + 'static>,
}

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(#[from] io::Error);

#[derive(Error, Debug)]
#[error(transparent)]
pub struct OpaqueBox {
    inner: Box<dyn StdError + Send + Sync + 'static>,
}

// An enum-level display reaches every variant without one of its own.
#[derive(Error, Debug)]
#[error("load failed")]
pub enum LoadError {
    Io(#[from] io::Error),
    Parse(#[from] std::num::ParseIntError),
    #[error("missing {0}")]
    Missing(String),
    // Another variant's source of an already converted type is fine without `#[from]`.
    Again(#[source] io::Error),
    // So is the same type wrapped in another.
    Maybe(#[from] Option<Leaf>),
}

// An enum-level transparent marker: every variant without a display forwards.
#[derive(Error, Debug)]
#[error(transparent)]
pub enum Forward {
    Io(io::Error),
    Leaf(#[from] Leaf),
    #[error("own message")]
    Own,
}

#[derive(Error, Debug)]
pub enum Mixed {
    #[error(transparent)]
    Io(#[from] io::Error),
    #[error("parse failed")]
    Parse {
        #[from]
        source: std::num::ParseFloatError,
        backtrace: Backtrace,
    },
    #[error("traced")]
    Traced {
        #[source]
        cause: Leaf,
        #[backtrace]
        trace: Option<Backtrace>,
    },
}

// Without a display anywhere the user writes Display by hand.
#[derive(Error, Debug)]
pub enum Manual {
    First,
    Second,
}

impl fmt::Display for Manual {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("manual")
    }
}

#[derive(Error, Debug)]
pub enum Never {}

#[test]
fn accepted_forms_behave() {
    let err = ReadError { source: io::Error::other("disk") };
    assert_eq!(err.to_string(), "read failed");
    assert_eq!(err.source().unwrap().to_string(), "disk");

    let err = ParseError::from("x".parse::<i32>().unwrap_err());
    assert!(err.source().is_some());

    let err = Opaque::from(io::Error::other("inner"));
    assert_eq!(err.to_string(), "inner");

    let err = LoadError::from(io::Error::other("disk"));
    assert_eq!(err.to_string(), "load failed");
    assert_eq!(LoadError::Missing("key".into()).to_string(), "missing key");

    assert_eq!(Forward::from(Leaf).to_string(), "leaf");
    assert_eq!(Forward::Own.to_string(), "own message");
    assert_eq!(Manual::First.to_string(), "manual");
    assert!(Manual::Second.source().is_none());
}
