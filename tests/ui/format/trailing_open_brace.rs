use faultry::Error;

#[derive(Error, Debug)]
#[error("value {0} {")]
pub struct Dangling(u32);

fn main() {}
