use faultry::Error;

#[derive(Error, Debug)]
#[error = "disk full"]
pub struct DiskFull;

fn main() {}
