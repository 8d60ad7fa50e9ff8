//! Derived code under the strict lint sets of careful crates: every shape of
//! source, backtrace and conversion, public and documented as such a crate's
//! errors are, must compile without a lint firing. Built on stable here, and on
//! nightly, where the derive also writes `provide`, by tests/nightly (which
//! includes this file as a module).
#![deny(
    warnings,
    unused_results,
    unused_qualifications,
    trivial_casts,
    unreachable_pub,
    single_use_lifetimes,
    elided_lifetimes_in_paths,
    rust_2018_idioms,
    missing_docs,
    unused_lifetimes,
    let_underscore_drop
)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::ops::Deref;
use std::path::PathBuf;
use std::rc::Rc;
use std::sync::Arc;

use faultry::Error;

/// An error without a source.
#[derive(Error, Debug)]
#[error("leaf {0}")]
pub struct Leaf(pub u8);

/// A report type: no error itself, but a pointer to one.
#[derive(Debug)]
pub struct Report(Box<dyn StdError + Send + Sync>);

impl Deref for Report {
    type Target = dyn StdError + Send + Sync;
    fn deref(&self) -> &Self::Target {
        &*self.0
    }
}

/// A source by its name, and a backtrace by its type.
#[derive(Error, Debug)]
#[error("read {path:?} ({code}): {source}")]
pub struct Read {
    /// What was read.
    pub path: PathBuf,
    /// Why it failed.
    pub code: u8,
    /// The cause.
    pub source: Leaf,
    /// Where.
    pub backtrace: Backtrace,
}

/// A marked optional source and a marked optional backtrace.
#[derive(Error, Debug)]
#[error("maybe at {path}")]
pub struct Maybe {
    /// Where.
    pub path: PathBuf,
    /// The cause, if any.
    #[source]
    pub cause: Option<Leaf>,
    /// Where, if captured.
    #[backtrace]
    pub trace: Option<Backtrace>,
}

/// A source that provides the backtrace.
#[derive(Error, Debug)]
#[error("forwarded")]
pub struct Forwarded {
    /// The cause, which has the backtrace.
    #[backtrace]
    pub source: Read,
}

/// An optional source that provides the backtrace.
#[derive(Error, Debug)]
#[error("maybe forwarded")]
pub struct MaybeForwarded(
    #[source]
    #[backtrace]
    pub Option<Read>,
);

/// A conversion that captures a backtrace.
#[derive(Error, Debug)]
#[error("converted")]
pub struct Converted {
    /// The cause.
    #[from]
    pub source: Leaf,
    /// Captured by `from`.
    pub backtrace: Backtrace,
}

/// A conversion into optional fields.
#[derive(Error, Debug)]
#[error("maybe converted")]
pub struct MaybeConverted(#[from] pub Option<Leaf>, #[backtrace] pub Option<Backtrace>);

/// A conversion whose source is the backtrace too.
#[derive(Error, Debug)]
#[error("converted forward")]
pub struct ConvertedForward(
    #[from]
    #[backtrace]
    pub Read,
);

/// Transparent.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] pub Read);

/// Sources behind pointers.
#[derive(Error, Debug)]
pub enum Pointers {
    /// Boxed.
    #[error("boxed")]
    Boxed(#[source] Box<dyn StdError + Send + Sync>, Backtrace),
    /// Shared.
    #[error("shared")]
    Shared {
        /// The cause.
        source: Arc<dyn StdError + Send + Sync>,
        /// Where, if captured.
        #[backtrace]
        trace: Option<Backtrace>,
    },
    /// Counted, twice behind pointers.
    #[error("counted")]
    Counted(#[source] Rc<Box<dyn StdError>>),
    /// Reported.
    #[error("reported")]
    Reported {
        /// The cause.
        source: Report,
    },
    /// Maybe boxed.
    #[error("maybe boxed")]
    MaybeBoxed {
        /// The cause, if any.
        source: Option<Box<dyn StdError + Send + Sync>>,
    },
    /// Transparent through a box.
    #[error(transparent)]
    Other(#[from] Box<dyn StdError + Send + Sync>),
}

/// Every kind of provide arm, with a type and a lifetime parameter.
#[derive(Error, Debug)]
pub enum Every<'a, E: fmt::Debug> {
    /// No backtrace.
    #[error("none {0}")]
    Nothing(u8),
    /// The source's backtrace, then its own.
    #[error("source then backtrace")]
    SourceThenBacktrace {
        /// The cause.
        source: Leaf,
        /// Where.
        backtrace: Backtrace,
    },
    /// The same, optional.
    #[error("maybe source then backtrace")]
    MaybeSourceThenBacktrace {
        /// The cause, if any.
        #[source]
        cause: Option<Leaf>,
        /// Where, if captured.
        backtrace: Option<Backtrace>,
    },
    /// The source's backtrace only.
    #[error("source only")]
    SourceOnly(
        #[backtrace]
        #[source]
        Read,
    ),
    /// The same, optional.
    #[error("maybe source only")]
    MaybeSourceOnly(
        #[backtrace]
        #[source]
        Option<Read>,
    ),
    /// Its own backtrace only, beside a source.
    #[error("backtrace only")]
    BacktraceOnly {
        /// The cause, not asked.
        source: Leaf,
        /// Where.
        #[backtrace]
        trace: Backtrace,
    },
    /// Its own backtrace, no source.
    #[error("own {name}")]
    Own {
        /// A borrowed name.
        name: &'a str,
        /// Where, if captured.
        backtrace: Option<Backtrace>,
    },
    /// A generic conversion.
    #[error("from {0:?}")]
    From(#[from] E, Backtrace),
    /// Transparent.
    #[error(transparent)]
    Transparent(Pointers),
}

/// A generic source beside a lifetime that only one field uses.
#[derive(Error, Debug)]
#[error("generic {name}")]
pub struct Generic<'a, E> {
    /// A borrowed name.
    pub name: &'a str,
    /// The cause.
    pub source: E,
    /// Where.
    pub backtrace: Backtrace,
}

/// A lifetime and a backtrace, no source.
#[derive(Error, Debug)]
#[error("once {name}")]
pub struct Once<'a> {
    /// A borrowed name.
    pub name: &'a str,
    /// Where.
    pub backtrace: Backtrace,
}

/// No variants.
#[derive(Error, Debug)]
pub enum Never {}

/// No fields.
#[derive(Error, Debug)]
#[error("unit")]
pub struct Unit;

fn chain(error: &(dyn StdError + 'static)) -> Vec<String> {
    let mut messages = Vec::new();
    let mut next = Some(error);
    while let Some(error) = next {
        messages.push(error.to_string());
        next = error.source();
    }
    messages
}

#[test]
fn sources_through_every_shape() {
    let boxed: Box<dyn StdError + Send + Sync> = Box::new(Leaf(8));
    let own: Every<'_, Leaf> = Every::Own {
        name: "n",
        backtrace: None,
    };
    let read = || Read {
        path: "in".into(),
        code: 2,
        source: Leaf(1),
        backtrace: Backtrace::capture(),
    };
    let cases: Vec<(Box<dyn StdError>, &[&str])> = vec![
        (Box::new(read()), &["read \"in\" (2): leaf 1", "leaf 1"]),
        (
            Box::new(Maybe {
                path: "p".into(),
                cause: Some(Leaf(3)),
                trace: None,
            }),
            &["maybe at p", "leaf 3"],
        ),
        (Box::new(MaybeForwarded(None)), &["maybe forwarded"]),
        (Box::new(Converted::from(Leaf(4))), &["converted", "leaf 4"]),
        (
            Box::new(MaybeConverted::from(Leaf(5))),
            &["maybe converted", "leaf 5"],
        ),
        (
            Box::new(Transparent::from(read())),
            &["read \"in\" (2): leaf 1", "leaf 1"],
        ),
        (
            Box::new(Pointers::Counted(Rc::new(Box::new(Leaf(6))))),
            &["counted", "leaf 6"],
        ),
        (
            Box::new(Pointers::Reported {
                source: Report(Box::new(Leaf(7))),
            }),
            &["reported", "leaf 7"],
        ),
        (
            Box::new(Pointers::MaybeBoxed { source: None }),
            &["maybe boxed"],
        ),
        (Box::new(Pointers::from(boxed)), &["leaf 8"]),
        (Box::new(own), &["own n"]),
        (
            Box::new(Every::<'_, Leaf>::from(Leaf(9))),
            &["from Leaf(9)", "leaf 9"],
        ),
        (
            Box::new(Generic {
                name: "g",
                source: Leaf(10),
                backtrace: Backtrace::capture(),
            }),
            &["generic g", "leaf 10"],
        ),
    ];
    for (error, expected) in &cases {
        assert_eq!(chain(&**error), *expected, "{error:?}");
    }
}
