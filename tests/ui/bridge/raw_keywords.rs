// Raw identifiers that cannot exist (`r#self`, `r#Self`, `r#crate`) are refused by
// the compiler's own parser, which still hands their tokens to the derive. The
// derive adds no error of its own: only the compiler's errors are shown.
#[derive(faultry::Error, Debug)]
#[error("field {}", r#self)]
pub struct Field {
    r#self: u8,
}

#[derive(faultry::Error, Debug)]
#[error("argument {r#Self}", r#Self = 1)]
pub struct Argument;

#[derive(faultry::Error, Debug)]
#[error("generic")]
pub struct Generic<r#crate> {
    value: r#crate,
}

fn main() {}
