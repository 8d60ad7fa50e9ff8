use faultry::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("missing")]
    #[backtrace]
    Missing,
}

fn main() {}
