use faultry::Error;

// A field named `source` is the source by its name alone, whatever its type.
#[derive(Error, Debug)]
#[error("lookup failed in {table}")]
pub struct LookupError {
    table: String,
    source: u32,
}

fn main() {}
