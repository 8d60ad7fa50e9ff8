use faultry::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Wrapped {
    #[source]
    inner: std::io::Error,
}

fn main() {}
