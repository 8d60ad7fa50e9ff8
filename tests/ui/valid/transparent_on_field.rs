use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    #[error(transparent)]
    source: std::io::Error,
}

fn main() {}
