use faultry::Error;

// An `Option` field marked `from` converts from the type inside it, so it
// clashes with a field of that type: reported at the second, as for the same
// type written twice.
#[derive(Error, Debug)]
pub enum LoadError {
    #[error("read failed")]
    Read(#[from] std::io::Error),
    #[error("maybe written")]
    Write {
        #[from]
        cause: Option<std::io::Error>,
    },
}

fn main() {}
