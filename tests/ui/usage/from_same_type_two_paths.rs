use faultry::Error;
use std::io;

// The derive compares the types as written and sees two; the compiler sees
// one type and two conflicting From implementations.
#[derive(Error, Debug)]
pub enum SyncError {
    #[error("read failed")]
    Read(#[from] std::io::Error),
    #[error("write failed")]
    Write(#[from] io::Error),
}

fn main() {}
