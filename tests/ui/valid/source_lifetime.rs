use faultry::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub struct ReadError<'a> {
    #[source]
    cause: &'a std::io::Error,
}

fn main() {}
