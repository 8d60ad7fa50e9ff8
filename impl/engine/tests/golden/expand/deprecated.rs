// Every implementation of a deprecated item, or of one that allows uses of
// deprecated items, carries `allow(deprecated)` after the two standard attributes.

#[deprecated]
#[derive(Error, Debug)]
#[error("old")]
pub struct Old;

#[deprecated(since = "0.2.0", note = "use New")]
#[derive(Error, Debug)]
pub enum OldEnum<T> {
    #[error("leaf: {0}")]
    Leaf(#[from] T),
    #[error("traced")]
    Traced { source: Inner, backtrace: Backtrace },
}

#[cfg_attr(feature = "old", deprecated = "use New")]
#[derive(Error, Debug)]
#[error("from {0}")]
pub struct OldFrom(#[from] Inner, Backtrace);

// The item allows a deprecated field type, which the From header names again.
#[allow(unused, deprecated)]
#[derive(Error, Debug)]
#[error("wrapped")]
pub struct Wrapped(#[from] OldInner);

#[derive(Error, Debug)]
pub enum InVariant {
    #[error("wrapped")]
    Inner(#[cfg_attr(all(), allow(deprecated))] #[from] OldInner),
}

// Deprecated variants and fields need nothing: the generated code that names
// them already allows it.
#[derive(Error, Debug)]
#[error("old field {old}")]
pub struct WithOldField {
    #[deprecated]
    old: u8,
    #[deprecated]
    #[from]
    cause: Inner,
}

// A rejected deprecated item: its placeholders name it too.
#[deprecated]
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Rejected;
