use faultry::Error;
use std::backtrace::Backtrace;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    source: std::io::Error,
    #[backtrace]
    first: Backtrace,
    #[backtrace]
    second: Backtrace,
}

fn main() {}
