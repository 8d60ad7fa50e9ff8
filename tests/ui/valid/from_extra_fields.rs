use faultry::Error;

#[derive(Error, Debug)]
#[error("read {path} failed")]
pub struct ReadError {
    #[from]
    source: std::io::Error,
    path: String,
}

fn main() {}
