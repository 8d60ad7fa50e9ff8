use faultry::Error;

#[derive(Error, Debug)]
#[error("value {} out of range", .0u8)]
pub struct OutOfRange(u32);

fn main() {}
