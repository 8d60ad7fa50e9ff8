// Items that the derive rejects, compiled by every edition crate with its
// `compile-fail` feature. `//~ MESSAGE` says which error rustc must report on that
// line; tests/editions/run checks that these are all the errors of the crate.

use std::io;

use faultry::Error;

#[derive(Error, Debug)]
pub enum DuplicateFrom {
    #[error("io")]
    Io(#[from] #[from] io::Error), //~ duplicate #[from] attribute
}

#[derive(Error, Debug)]
pub enum MissingMessage {
    #[error("ok")]
    Ok,
    Corrupt { offset: u64 }, //~ missing #[error("...")] display attribute
}

#[derive(Error, Debug)]
#[error("read failed")]
pub struct SourceArguments {
    #[source(io)] //~ unexpected token in attribute
    pub cause: io::Error,
}

#[derive(Error, Debug)]
#[error(display = "timed out")] //~ expected string literal or `transparent`
pub struct NamedMessage;

#[derive(Error, Debug)]
#[error("read {path} failed")]
pub struct FromBesidePath {
    #[from] //~ deriving From requires no fields other than source and backtrace
    pub source: io::Error,
    pub path: String,
}

#[derive(Error, Debug)]
#[error("reading {path")] //~ invalid format string: expected `}` but string was terminated
pub struct UnclosedBrace {
    pub path: String,
}

/// The placeholder impls keep the rest of the crate free of follow-on errors.
pub fn describe(error: &MissingMessage) -> String {
    use std::error::Error as _;
    format!("{} {:?}", error, error.source().is_some())
}
