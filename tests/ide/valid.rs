// Items the derive expands without an error: the IDE's server must produce the
// same tokens, with the same spans, as faultry-expand.
use std::backtrace::Backtrace;
use std::fmt::Debug;

/// A doc comment, which the IDE hands over as `#[doc = "..."]`.
#[derive(Debug, faultry::Error)]
#[error("cannot read {path}: {source}")]
pub struct ReadError<'a> {
    path: &'a str,
    #[source]
    source: std::io::Error,
    backtrace: Backtrace,
}

#[derive(faultry::Error, Debug)]
pub enum Config<T: Debug, E>
where
    E: std::error::Error + 'static,
{
    #[error("line {line}: unknown key {0:?}", line = .1 + 1)]
    UnknownKey(String, usize),
    #[error("invalid number")]
    Number(#[from] std::num::ParseIntError),
    #[error(transparent)]
    Other(E),
    #[error("value {r#type:?}, {:>8}", r#type.len())]
    Value { r#type: Vec<T> },
    #[error("unit \u{2713} {}", 'x')]
    Unit,
}

#[derive(faultry::Error, Debug)]
#[error(transparent)]
pub struct Forward(#[from] Box<dyn std::error::Error + Send + Sync>);
