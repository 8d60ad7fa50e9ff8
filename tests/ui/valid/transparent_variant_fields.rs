use faultry::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("io")]
    Io(std::io::Error),
    #[error(transparent)]
    Other,
}

fn main() {}
