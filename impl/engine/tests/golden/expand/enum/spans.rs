// Spans of the enum arms: the transparent call on the keyword, as_dyn_error on
// the from attribute, the positional `_0` on the variant's format literal.
#[derive(Error, Debug)]
enum Spans {
    #[error(transparent)]
    Forward(Inner),
    #[error("from {0}")]
    Converted(#[from] Inner),
}
