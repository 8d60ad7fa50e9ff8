use faultry::Error;

#[derive(Error, Debug)]
pub enum Failure {
    #[error(transparent)]
    #[error(transparent)]
    Io(std::io::Error),
}

fn main() {}
