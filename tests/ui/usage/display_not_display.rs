use faultry::Error;

#[derive(Debug)]
pub struct Limit {
    pub max: u32,
}

// `{limit}` shows the field with Display, which Limit lacks: the compiler
// reports it at the format string.
#[derive(Error, Debug)]
#[error("over the limit {limit}")]
pub struct OverLimit {
    limit: Limit,
}

fn main() {}
