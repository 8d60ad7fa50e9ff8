// A crate that builds on stable builds on nightly as it is: no feature gate here,
// yet the derive emits its `provide` methods. What is checked is what code without
// the gate can observe (messages, sources, conversions); the gated tests beside
// this file read the backtraces.
#![deny(warnings)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::io;

use faultry::Error;

#[derive(Debug)]
struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl StdError for Leaf {}

#[derive(Error, Debug)]
#[error("traced {code}")]
struct Traced {
    code: u8,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("maybe traced")]
struct MaybeTraced {
    #[backtrace]
    trace: Option<Backtrace>,
}

#[derive(Error, Debug)]
#[error("converted")]
struct Converted {
    #[from]
    source: Leaf,
    backtrace: Backtrace,
}

/// Forwards `provide` to its source, which is also its backtrace.
#[derive(Error, Debug)]
#[error("wrapped")]
struct Wrapped {
    #[backtrace]
    source: Traced,
}

#[derive(Error, Debug)]
#[error("optional source")]
struct OptionalSource {
    source: Option<Leaf>,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("generic")]
struct Generic<E> {
    source: E,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
enum Failure {
    #[error("i/o")]
    Io(#[from] io::Error, #[backtrace] Option<Backtrace>),
    #[error("leaf")]
    Leaf {
        #[from]
        source: Leaf,
        backtrace: Backtrace,
    },
    #[error("forwarded")]
    Forwarded(#[source] #[backtrace] Converted),
    #[error("boxed")]
    Boxed {
        source: Box<dyn StdError + Send + Sync>,
        #[backtrace]
        trace: Backtrace,
    },
    #[error(transparent)]
    Transparent(Wrapped),
    #[error("plain {0}")]
    Plain(u8),
}

fn chain(error: &(dyn StdError + 'static)) -> Vec<String> {
    let mut messages = Vec::new();
    let mut next = Some(error);
    while let Some(error) = next {
        messages.push(error.to_string());
        next = error.source();
    }
    messages
}

fn traced(code: u8) -> Traced {
    Traced { code, backtrace: Backtrace::capture() }
}

#[test]
fn messages_and_sources() {
    let refused = || io::Error::new(io::ErrorKind::ConnectionRefused, "refused");
    let cases: Vec<(Box<dyn StdError>, &[&str])> = vec![
        (Box::new(traced(3)), &["traced 3"]),
        (Box::new(MaybeTraced { trace: None }), &["maybe traced"]),
        (Box::new(Converted::from(Leaf)), &["converted", "leaf"]),
        (Box::new(Wrapped { source: traced(4) }), &["wrapped", "traced 4"]),
        (
            Box::new(OptionalSource { source: Some(Leaf), backtrace: Backtrace::capture() }),
            &["optional source", "leaf"],
        ),
        (Box::new(OptionalSource { source: None, backtrace: Backtrace::capture() }), &["optional source"]),
        (
            Box::new(Generic { source: Converted::from(Leaf), backtrace: Backtrace::capture() }),
            &["generic", "converted", "leaf"],
        ),
        (Box::new(Failure::from(refused())), &["i/o", "refused"]),
        (Box::new(Failure::from(Leaf)), &["leaf", "leaf"]),
        (Box::new(Failure::Forwarded(Converted::from(Leaf))), &["forwarded", "converted", "leaf"]),
        (
            Box::new(Failure::Boxed { source: Box::new(Leaf), trace: Backtrace::capture() }),
            &["boxed", "leaf"],
        ),
        (Box::new(Failure::Transparent(Wrapped { source: traced(5) })), &["wrapped", "traced 5"]),
        (Box::new(Failure::Plain(7)), &["plain 7"]),
    ];
    for (error, expected) in &cases {
        assert_eq!(chain(&**error), *expected, "{error:?}");
    }
}

#[test]
fn conversions_capture_backtraces() {
    match Failure::from(io::Error::new(io::ErrorKind::Other, "x")) {
        Failure::Io(_, trace) => assert!(trace.is_some()),
        other => panic!("{other:?}"),
    }
    assert!(matches!(Failure::from(Leaf), Failure::Leaf { source: Leaf, .. }));
    let e: Converted = Leaf.into();
    assert_eq!(e.to_string(), "converted");
}
