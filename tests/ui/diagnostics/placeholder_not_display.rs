use faultry::Error;

#[derive(Debug)]
pub struct Code(u16);

// A placeholder without format spec shows its field with Display: a field type
// without it is reported at the format string, with the way out.
#[derive(Error, Debug)]
#[error("request failed with {code}")]
pub struct Failed {
    code: Code,
}

#[derive(Error, Debug)]
pub enum Fetch {
    #[error("fetch failed with {0} (retry {1:?})")]
    Status(Box<Code>, Code),
}

fn main() {}
