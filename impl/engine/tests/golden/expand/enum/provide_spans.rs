// Spans of the enum's provide forwarding: on the source member, with the
// bindings `source` and `request` at the call site; and of explicit display
// arguments, which keep their own spans beside the ones the rewrite adds.
#[derive(Error, Debug)]
enum Provide {
    #[error("both {0}", .1.0.1)]
    Both(#[source] Inner, Deep, Backtrace),
    #[error("same")]
    Same { #[backtrace] #[source] cause: Option<Inner> },
}
