use faultry::Error;

#[derive(Error, Debug)]
pub enum Failure {
    #[error()]
    Empty,
}

fn main() {}
