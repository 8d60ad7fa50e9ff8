// From conversions and their initializers.

// From<E> for an Option<E> field.
#[derive(Error, Debug)]
#[error("optional")]
struct OptionalFrom {
    #[from]
    source: Option<Inner>,
}

// A from field beside a backtrace field: the conversion captures one.
#[derive(Error, Debug)]
#[error("captured")]
struct Captured(#[from] Inner, Backtrace);

// Both optional.
#[derive(Error, Debug)]
#[error("maybe captured")]
struct MaybeCaptured {
    #[from]
    source: Option<Inner>,
    #[backtrace]
    backtrace: Option<Backtrace>,
}

// The from field is the backtrace field: nothing else to fill.
#[derive(Error, Debug)]
#[error("itself")]
struct FromIsBacktrace {
    #[from]
    #[backtrace]
    source: Inner,
}
