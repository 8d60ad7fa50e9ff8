use faultry::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("read failed")]
    Read(#[source] std::io::Error, #[source] std::fmt::Error),
}

fn main() {}
