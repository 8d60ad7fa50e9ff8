// The derived `provide` methods: which backtrace a request finds, for a struct and
// for each kind of enum variant, and the backtrace a From conversion captures.
#![feature(error_generic_member_access)]
#![deny(warnings)]

use std::backtrace::Backtrace;
use std::error::{request_ref, Error as StdError, Request};
use std::fmt;
use std::ptr;

use faultry::Error;

/// A hand-written error that provides its own backtrace, or none.
#[derive(Debug)]
struct Inner(Option<Backtrace>);

impl fmt::Display for Inner {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("inner")
    }
}

impl StdError for Inner {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        if let Some(backtrace) = &self.0 {
            request.provide_ref::<Backtrace>(backtrace);
        }
    }
}

fn traced() -> Inner {
    Inner(Some(Backtrace::force_capture()))
}

fn untraced() -> Inner {
    Inner(None)
}

/// Whether `error` hands out exactly the backtrace `expected` (by address).
fn finds(error: &dyn StdError, expected: Option<&Backtrace>) -> bool {
    match (request_ref::<Backtrace>(error), expected) {
        (Some(found), Some(expected)) => ptr::eq(found, expected),
        (None, None) => true,
        _ => false,
    }
}

fn inner_trace(inner: &Inner) -> Option<&Backtrace> {
    inner.0.as_ref()
}

#[derive(Error, Debug)]
#[error("own")]
struct Own {
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("maybe own")]
struct MaybeOwn {
    #[backtrace]
    trace: Option<Backtrace>,
}

#[derive(Error, Debug)]
#[error("with source")]
struct WithSource {
    source: Inner,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("source is the backtrace")]
struct SourceIsBacktrace {
    #[backtrace]
    source: Inner,
}

#[derive(Error, Debug)]
#[error("optional source")]
struct OptionalSource {
    source: Option<Inner>,
    backtrace: Backtrace,
}

#[test]
fn struct_backtraces() {
    let e = Own { backtrace: Backtrace::force_capture() };
    assert!(finds(&e, Some(&e.backtrace)));

    let e = MaybeOwn { trace: Some(Backtrace::force_capture()) };
    assert!(finds(&e, e.trace.as_ref()));
    assert!(finds(&MaybeOwn { trace: None }, None));

    // A struct asks its source first: the deeper backtrace wins, else its own.
    let e = WithSource { source: traced(), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, inner_trace(&e.source)));
    let e = WithSource { source: untraced(), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, Some(&e.backtrace)));

    let e = SourceIsBacktrace { source: traced() };
    assert!(finds(&e, inner_trace(&e.source)));
    assert!(finds(&SourceIsBacktrace { source: untraced() }, None));

    let e = OptionalSource { source: Some(traced()), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, e.source.as_ref().and_then(inner_trace)));
    let e = OptionalSource { source: None, backtrace: Backtrace::force_capture() };
    assert!(finds(&e, Some(&e.backtrace)));
}

#[derive(Error, Debug)]
enum Arms {
    // (i) no backtrace field
    #[error("none")]
    Nothing(#[source] Inner),
    // (ii) a backtrace by its type beside a source: the source first, then ours
    #[error("both")]
    Both { source: Inner, backtrace: Backtrace },
    // (iii) the source marked as the backtrace
    #[error("source")]
    SourceOnly(#[source] #[backtrace] Inner),
    // (iv) a marked backtrace beside a source: ours only
    #[error("marked")]
    Marked {
        source: Inner,
        #[backtrace]
        trace: Backtrace,
    },
    // (iv) a backtrace without a source, optional
    #[error("alone")]
    Alone(#[backtrace] Option<Backtrace>),
}

#[test]
fn enum_arms() {
    assert!(finds(&Arms::Nothing(traced()), None));

    let e = Arms::Both { source: traced(), backtrace: Backtrace::force_capture() };
    let Arms::Both { source, .. } = &e else { unreachable!() };
    assert!(finds(&e, inner_trace(source)));
    let e = Arms::Both { source: untraced(), backtrace: Backtrace::force_capture() };
    let Arms::Both { backtrace, .. } = &e else { unreachable!() };
    assert!(finds(&e, Some(backtrace)));

    let e = Arms::SourceOnly(traced());
    let Arms::SourceOnly(source) = &e else { unreachable!() };
    assert!(finds(&e, inner_trace(source)));
    assert!(finds(&Arms::SourceOnly(untraced()), None));

    let e = Arms::Marked { source: traced(), trace: Backtrace::force_capture() };
    let Arms::Marked { trace, .. } = &e else { unreachable!() };
    assert!(finds(&e, Some(trace)));

    let e = Arms::Alone(Some(Backtrace::force_capture()));
    let Arms::Alone(trace) = &e else { unreachable!() };
    assert!(finds(&e, trace.as_ref()));
    assert!(finds(&Arms::Alone(None), None));
}

#[derive(Error, Debug)]
#[error("converted")]
struct Converted {
    #[from]
    source: Inner,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
enum ConvertedEnum {
    #[error("converted")]
    Variant(#[from] Inner, #[backtrace] Option<Backtrace>),
}

#[test]
fn from_captures_a_backtrace() {
    let e = Converted::from(untraced());
    assert!(finds(&e, Some(&e.backtrace)));

    let e = ConvertedEnum::from(untraced());
    let ConvertedEnum::Variant(_, trace) = &e;
    assert!(trace.is_some());
    assert!(finds(&e, trace.as_ref()));
}

// A generic source and a boxed one pass the request on.
#[derive(Error, Debug)]
#[error("generic")]
struct Generic<E> {
    source: E,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
#[error("boxed")]
struct BoxedSource {
    source: Box<dyn StdError + Send + Sync>,
    backtrace: Backtrace,
}

#[test]
fn forwarding_through_wrappers() {
    let e = Generic { source: traced(), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, inner_trace(&e.source)));

    let e = Generic { source: Converted::from(untraced()), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, Some(&e.source.backtrace)));

    let e = BoxedSource { source: Box::new(traced()), backtrace: Backtrace::force_capture() };
    let found = request_ref::<Backtrace>(&e).expect("a backtrace");
    assert!(!ptr::eq(found, &e.backtrace), "the boxed source's own comes first");
    let e = BoxedSource { source: Box::new(untraced()), backtrace: Backtrace::force_capture() };
    assert!(finds(&e, Some(&e.backtrace)));
}
