use faultry::Error;

#[derive(Error, Debug)]
pub enum Failure {
    #[error("value {}", .4294967296)]
    OutOfRange(u32),
}

fn main() {}
