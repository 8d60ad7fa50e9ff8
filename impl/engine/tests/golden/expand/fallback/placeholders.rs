// The placeholders beside a compile error, for every form of where clause.

// A trailing comma of the user's is the separator.
#[derive(Error)]
#[error("{0}")]
#[error("twice")]
struct TrailingComma<T>(T)
where
    T: Send,;

// Two misuses: only the first is reported.
#[derive(Error)]
enum Twice {
    #[from]
    A(Inner),
    #[error(transparent)]
    B,
}

// A written `where` without predicates counts as none.
#[derive(Error)]
struct EmptyWhere<'a> where {
    #[source]
    #[source]
    inner: &'a str,
}

// No predicates of its own: the added one alone.
#[derive(Error)]
#[error(transparent)]
struct E;

// Bounds stay in the parameter list, the where clause is the item's own.
#[derive(Error)]
enum Bounded<T: Clone> where T: Send {
    #[error("a")]
    A(T),
    B,
}

// Defaults are left out of the impl parameters.
#[derive(Error)]
#[error(transparent)]
struct Defaults<'a, T: ?Sized = str, const N: usize = 3>(&'a T, [u8; N]);
