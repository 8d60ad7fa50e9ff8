use std::fmt;
use std::ops::Deref;

use faultry::Error;

#[derive(Debug)]
pub struct Code(u32);

/// Points to a `Code`, which is no error either.
#[derive(Debug)]
pub struct Coded(Code);

impl Deref for Coded {
    type Target = Code;
    fn deref(&self) -> &Code {
        &self.0
    }
}

/// Shown, but no error.
#[derive(Debug)]
pub struct Message(&'static str);

impl fmt::Display for Message {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

// A type of the user's own that is no error (its derive forgotten, say) gets the
// compiler's message for a method whose bounds are not met, at the token that
// makes the field the source, in each way a field can be one; so does a pointer
// that leads to no error. The bound it names first is `std::error::Error` on the
// field's type. (No runtime trait can give it the words of the common types'
// message: lookup must go on past such a type to reach a `dyn Error` that a
// pointer of the user's dereferences to.)
#[derive(Error, Debug)]
#[error("request failed")]
pub struct Failed {
    #[source]
    code: Code,
}

#[derive(Error, Debug)]
pub enum Lookup {
    #[error("missing")]
    Missing { source: Option<Code> },
    #[error("converted")]
    Converted(#[from] Code),
    #[error("boxed")]
    Boxed(#[source] Box<Code>),
    #[error("pointed")]
    Pointed(#[source] Coded),
}

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(Message);

fn main() {}
