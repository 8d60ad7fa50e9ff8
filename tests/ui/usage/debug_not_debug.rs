use faultry::Error;
use std::fmt;

pub struct Token;

// `{0:?}` needs Debug of the field, which Token lacks.
#[derive(Error)]
#[error("unexpected token {0:?}")]
pub struct Unexpected(Token);

impl fmt::Debug for Unexpected {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("Unexpected")
    }
}

fn main() {}
