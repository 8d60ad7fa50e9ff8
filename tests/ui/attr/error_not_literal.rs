use faultry::Error;

#[derive(Error, Debug)]
#[error(display = "timed out")]
pub struct Timeout;

fn main() {}
