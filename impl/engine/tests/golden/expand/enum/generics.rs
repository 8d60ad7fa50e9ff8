// Bounds collected over all variants, in variant order.
#[derive(Error, Debug)]
enum Either<L, R, S, P> {
    #[error("left {0:?}")]
    Left(L),
    #[error("right {0}")]
    Right(#[from] R),
    #[error(transparent)]
    Through(S),
    #[error("caused")]
    Caused { source: Option<S> },
    #[error("phantom")]
    Phantom(PhantomData<P>),
}
