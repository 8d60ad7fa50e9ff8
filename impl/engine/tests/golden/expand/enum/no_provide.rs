// faultry-expand: --no-provide
// Without std::error::Request, one match checks the backtrace of every variant
// whose provide arm would hand one over, at the member's span.
#[derive(Error, Debug)]
enum Checked {
    #[error("plain")]
    Plain(Backtrace),
    #[error("optional")]
    Optional { #[backtrace] trace: Option<Backtrace>, source: Inner },
    #[error("own")]
    Own(#[backtrace] #[source] Inner),
    #[error("none")]
    None,
}

// Every variant has one: no catch-all arm.
#[derive(Error, Debug)]
enum All {
    #[error("a")]
    A(#[backtrace] String),
}
