use faultry::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Wrapped(std::io::Error, String);

fn main() {}
