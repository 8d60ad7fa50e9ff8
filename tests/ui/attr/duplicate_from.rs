use faultry::Error;

#[derive(Error, Debug)]
pub enum Failure {
    #[error("io")]
    Io(#[from] #[from] std::io::Error),
}

fn main() {}
