// faultry-expand: --no-provide
// Without std::error::Request there is no provide method; the rest is unchanged.
#[derive(Error, Debug)]
#[error("both")]
struct Both {
    #[from]
    source: Inner,
    backtrace: Backtrace,
}

// The backtrace that provide would hand over is type-checked without it, at the
// member's span; generics and where clause as in the implementations.
#[derive(Error, Debug)]
#[error("generic")]
struct Generic<'a, T: Tr = u8>
where
    T: 'a,
{
    #[backtrace]
    trace: Option<&'a T>,
}

// The source provides its own backtrace: nothing to check.
#[derive(Error, Debug)]
#[error("own")]
struct Own {
    #[backtrace]
    source: Inner,
}
