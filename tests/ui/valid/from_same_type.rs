use faultry::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("read failed")]
    Read(#[from] std::io::Error),
    #[error("write failed")]
    Write(#[from] std::io :: Error),
}

fn main() {}
