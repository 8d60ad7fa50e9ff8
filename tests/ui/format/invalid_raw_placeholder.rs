use faultry::Error;

// `r#self` names nothing; the compiler's format check reports the placeholder.
#[derive(Error, Debug)]
#[error("in {r#self}")]
pub struct NotAName {
    name: String,
}

fn main() {}
