use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError {
    #[source(io)]
    cause: std::io::Error,
}

fn main() {}
