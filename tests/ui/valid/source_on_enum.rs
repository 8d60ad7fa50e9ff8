use faultry::Error;

#[derive(Error, Debug)]
#[source]
pub enum LoadError {
    #[error("missing")]
    Missing,
}

fn main() {}
