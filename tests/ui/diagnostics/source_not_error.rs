use faultry::Error;

// A source must be an error: a field that is not one is reported at the token
// that makes it the source, in those words.
#[derive(Error, Debug)]
#[error("request failed")]
pub struct Marked {
    #[source]
    cause: String,
}

#[derive(Error, Debug)]
#[error("lookup failed")]
pub struct Optional {
    #[source]
    cause: Option<String>,
}

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(String);

#[derive(Error, Debug)]
pub enum Parse {
    #[error("bad digit")]
    Digit(#[from] u8),
    #[error("bad text")]
    Text { source: &'static str },
}

fn main() {}
