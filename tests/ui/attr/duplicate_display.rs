use faultry::Error;

#[derive(Error, Debug)]
#[error("first")]
#[error("second")]
pub struct Twice;

fn main() {}
