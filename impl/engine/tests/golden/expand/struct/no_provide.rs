// faultry-expand: --no-provide
// Without std::error::Request there is no provide method; the rest is unchanged.
#[derive(Error, Debug)]
#[error("both")]
struct Both {
    #[from]
    source: Inner,
    backtrace: Backtrace,
}
