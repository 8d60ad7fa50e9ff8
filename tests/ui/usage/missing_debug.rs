use faultry::Error;

// std::error::Error requires Debug of the type itself.
#[derive(Error)]
#[error("closed")]
pub struct Closed;

fn main() {}
