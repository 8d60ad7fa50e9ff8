use faultry::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("missing")]
    Missing,
    Corrupt {
        offset: u64,
    },
}

fn main() {}
