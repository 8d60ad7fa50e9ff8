use faultry::Error;

// The argument expression is checked where it was written.
#[derive(Error, Debug)]
#[error("line {}", .line + 1)]
pub struct SyntaxError {
    line: String,
}

fn main() {}
