use faultry::Error;

// A String is no error, so it cannot be the source.
#[derive(Error, Debug)]
#[error("request failed")]
pub struct RequestError {
    #[source]
    reason: String,
}

fn main() {}
