use faultry::Error;

// `#[from]` makes the field the source as well: the From conversion itself is
// fine, the source method is not.
#[derive(Error, Debug)]
pub enum ParseError {
    #[error("bad digit")]
    Digit(#[from] char),
    #[error("empty input")]
    Empty,
}

fn main() {}
