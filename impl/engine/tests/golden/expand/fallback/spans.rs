// The error's start span on the path and `!`, its end span on the braces and
// the literal; the placeholders at the call site, the item's tokens at their own.
#[derive(Error)]
#[error(transparent)]
struct Two(u8, u8);
