use faultry::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub enum LoadError {
    Io(#[source] std::io::Error),
}

fn main() {}
