use faultry::Error;
use std::path::PathBuf;

// `{pth}` names no field: the compiler reports the name at the format string.
// Its suggestion is made for the name's token, which is the whole literal, so it
// rewrites the literal; only a name resolved with the macro's hygiene for locals
// would get none.
#[derive(Error, Debug)]
#[error("cannot open {pth}")]
pub struct OpenError {
    path: PathBuf,
}

fn main() {}
