// Where compile errors in generated code land: the transparent call on the
// keyword, as_dyn_error on the source attribute, `as_ref ( ) ?` and the
// provide forwarding on the member.
#[derive(Error, Debug)]
#[error(transparent)]
struct Forward(Inner);

#[derive(Error, Debug)]
#[error("maybe")]
struct Maybe {
    #[source]
    cause: Option<Inner>,
    backtrace: Backtrace,
}
