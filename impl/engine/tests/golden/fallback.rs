// Items the derive rejects: the compile error, then the two placeholder
// implementations for the item's name and generics.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct Unit;

#[derive(Error)]
enum E<T: Clone>
where
    T: Send,
{
    #[error("a")]
    A(T),
    B,
}

#[derive(Error)]
#[error(transparent)]
struct Defaults<'a, T: ?Sized = str, const N: usize = 3>(&'a T, [u8; N]);
