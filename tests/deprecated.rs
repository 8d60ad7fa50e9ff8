// Deprecated error types, variants, fields and field types: the derived
// implementations name them, and must not warn where the user's own code does not.
// The file only has to compile under `deny(warnings)`; the tests check that the
// implementations are the ordinary ones.
#![deny(warnings)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace cases need the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;

use faultry::Error;

#[derive(Error, Debug)]
#[error("leaf")]
pub struct Leaf;

#[deprecated]
#[derive(Error, Debug)]
#[error("old")]
pub struct Old;

#[deprecated = "use New"]
#[derive(Error, Debug)]
pub enum OldEnum {
    #[error("leaf: {0}")]
    Leaf(#[from] Leaf),
    #[error(transparent)]
    Fmt(fmt::Error),
    #[error("traced")]
    Traced { source: Leaf, backtrace: Backtrace },
}

#[deprecated(since = "0.2.0", note = "use New")]
#[derive(Error, Debug)]
#[error("generic {value}")]
pub struct OldGeneric<T: fmt::Debug + fmt::Display> {
    pub value: T,
}

#[cfg_attr(all(), deprecated)]
#[derive(Error, Debug)]
#[error("from {0}")]
pub struct OldFrom(#[from] Leaf, Backtrace);

#[derive(Error, Debug)]
pub enum WithOldVariant {
    #[deprecated]
    #[error("old variant: {0}")]
    Old(#[from] Leaf),
    #[error("new")]
    New,
}

#[derive(Error, Debug)]
#[error("old field {old}")]
pub struct WithOldField {
    #[deprecated]
    pub old: u8,
    #[deprecated]
    #[source]
    pub cause: Leaf,
}

#[deprecated]
#[derive(Error, Debug)]
#[error("old inner")]
pub struct OldInner;

// A field of a deprecated type: the user allows the use, on the item or on the
// field, and the From implementation that names the type again must not warn.
#[allow(deprecated)]
#[derive(Error, Debug)]
#[error("wrapped: {0}")]
pub struct Wrapped(#[from] OldInner);

#[derive(Error, Debug)]
pub enum WrappedInVariant {
    #[error("wrapped: {0}")]
    Inner(
        #[allow(deprecated)]
        #[from]
        OldInner,
    ),
}

#[test]
#[allow(deprecated)]
fn deprecated_items_behave_as_any_other() {
    assert_eq!(Old.to_string(), "old");
    assert!(Old.source().is_none());

    let from = OldEnum::from(Leaf);
    assert_eq!(from.to_string(), "leaf: leaf");
    assert_eq!(from.source().map(ToString::to_string).as_deref(), Some("leaf"));
    assert_eq!(OldEnum::Fmt(fmt::Error).to_string(), fmt::Error.to_string());
    let traced = OldEnum::Traced { source: Leaf, backtrace: Backtrace::capture() };
    assert_eq!(traced.source().map(ToString::to_string).as_deref(), Some("leaf"));

    assert_eq!(OldGeneric { value: 7 }.to_string(), "generic 7");
    assert_eq!(OldFrom::from(Leaf).to_string(), "from leaf");

    assert_eq!(WithOldVariant::from(Leaf).to_string(), "old variant: leaf");
    let field = WithOldField { old: 3, cause: Leaf };
    assert_eq!(field.to_string(), "old field 3");
    assert!(field.source().is_some());

    assert_eq!(Wrapped::from(OldInner).to_string(), "wrapped: old inner");
    assert_eq!(WrappedInVariant::from(OldInner).to_string(), "wrapped: old inner");
}
