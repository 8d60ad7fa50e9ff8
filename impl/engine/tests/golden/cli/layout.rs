// The two layouts besides the token form: layout.plain is what
// `faultry-expand --plain` prints for this file (checked by cli_test.cmake).
use std::fmt::Debug;

#[derive(Error, Debug)]
#[error("{inner:?} at {}", .at.len())]
pub struct Generic<'a, T: ?Sized + Debug, U = Vec<Vec<u8>>>
where
    U: Clone + AsRef<[u8]>,
{
    inner: &'a T,
    at: U,
    #[source]
    cause: Option<Box<dyn std::error::Error + Send + Sync + 'static>>,
}

#[derive(Error, Debug)]
pub enum Kinds<E> {
    #[error("io")]
    Io(#[from] std::io::Error),
    #[error(transparent)]
    Other(E),
    #[error("code {code} is {}", if *code >= 0 { "ok" } else { "bad" })]
    Code { code: i32 },
}

#[derive(Error, Debug)]
#[error("twice")]
struct Broken(#[from] #[from] std::fmt::Error);
