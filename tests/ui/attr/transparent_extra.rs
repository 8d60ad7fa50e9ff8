use faultry::Error;

#[derive(Error, Debug)]
#[error(transparent, "io")]
pub struct Wrapped(std::io::Error);

fn main() {}
