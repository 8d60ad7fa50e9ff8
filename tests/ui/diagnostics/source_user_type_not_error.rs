use faultry::Error;

#[derive(Debug)]
pub struct Code(u32);

// A type of the user's own that is no error gets the compiler's message: no bound
// can tell it from a user's pointer to a `dyn Error`, which method lookup must
// reach by autoderef.
#[derive(Error, Debug)]
#[error("request failed")]
pub struct Failed {
    #[source]
    code: Code,
}

fn main() {}
