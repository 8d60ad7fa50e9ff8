use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    #[backtrace = true]
    trace: std::backtrace::Backtrace,
}

fn main() {}
