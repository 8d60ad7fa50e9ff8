use faultry::Error;

type IoError = std::io::Error;

// Two `#[from]` fields of one type, written through an alias: the derive sees two
// types, the compiler two From impls of one. The impls' headers are the derive's
// own tokens, so the compiler reports both at the derive.
#[derive(Error, Debug)]
pub enum SyncError {
    #[error("read failed")]
    Read(#[from] std::io::Error),
    #[error("write failed")]
    Write(#[from] IoError),
}

fn main() {}
