use faultry::Error;

// The format string is the compiler's to reject, with its own message.
#[derive(Error, Debug)]
#[error("reading {path")]
pub struct ReadError {
    path: String,
}

fn main() {}
