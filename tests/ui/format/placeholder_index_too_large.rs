use faultry::Error;

// An index no tuple field can have is left for the compiler's format check.
#[derive(Error, Debug)]
#[error("value {4294967296}")]
pub struct OutOfRange(u32);

fn main() {}
