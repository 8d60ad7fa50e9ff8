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
