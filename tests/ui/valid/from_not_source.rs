use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError(#[from] std::io::Error, #[source] std::fmt::Error);

fn main() {}
