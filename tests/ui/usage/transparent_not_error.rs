use faultry::Error;

// The message is forwarded to the String, which works; the source is not,
// because a String is no error.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(String);

fn main() {}
