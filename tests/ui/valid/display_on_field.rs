use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    #[error("the cause")]
    cause: std::io::Error,
}

fn main() {}
