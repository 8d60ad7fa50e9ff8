use faultry::Error;

#[derive(Error, Debug)]
#[error("parse failed")]
pub struct ParseError {
    #[from]
    int: std::num::ParseIntError,
    #[from]
    float: std::num::ParseFloatError,
}

fn main() {}
