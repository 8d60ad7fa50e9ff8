// Inferred where clauses.

// A parameter that nothing formats or returns: only the predicates on Self.
#[derive(Error, Debug)]
#[error("phantom")]
struct Phantom<T> {
    marker: PhantomData<T>,
}

// The source bound goes on the type inside Option; Debug for the formatted field.
#[derive(Error, Debug)]
#[error("{detail:?}")]
struct Generic<E, D> {
    source: Option<E>,
    detail: D,
}

// Transparent: Error without 'static for the source, Display for the message.
#[derive(Error, Debug)]
#[error(transparent)]
struct Forward<T>(T);

// The item's own bounds and where clause stay, defaults go; lifetimes and consts
// alone add no predicate on Self.
#[derive(Error, Debug)]
#[error("{0}")]
struct Bounded<'a, T: Clone = String, const N: usize = 3>(T, &'a [u8; N])
where
    T: Send + 'a,;

#[derive(Error, Debug)]
#[error("borrowed {0}")]
struct Borrowed<'a>(&'a str);
