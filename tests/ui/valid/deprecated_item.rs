// A rejected deprecated item: the compile error is the only diagnostic, even
// under deny(warnings); the placeholder implementations name the item too.
#![deny(warnings)]

use faultry::Error;

#[deprecated]
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Old;

#[deprecated]
#[derive(Error, Debug)]
pub enum OldEnum<T> {
    #[error("a {0}")]
    A(#[from] #[source] T, #[source] T),
}

fn main() {}
