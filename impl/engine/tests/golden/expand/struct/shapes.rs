// One struct per row of the common shapes.

// A message, no field with a role: an empty error implementation.
#[derive(Error, Debug)]
#[error("plain {code}")]
struct Plain {
    code: u32,
}

// A field named `source` is the source.
#[derive(Error, Debug)]
#[error("named")]
struct NamedSource {
    source: Inner,
}

// The attribute names another field; the literal has no placeholders.
#[derive(Error, Debug)]
#[error("marked")]
struct MarkedSource(u8, #[source] Inner);

// From: the field is the source as well.
#[derive(Error, Debug)]
#[error("from")]
struct FromField {
    #[from]
    cause: Inner,
}

// Transparent: source and Display delegate to the one field.
#[derive(Error, Debug)]
#[error(transparent)]
struct Transparent(Inner);

// Neither message nor transparent: the Display implementation is the user's.
#[derive(Error, Debug)]
struct NoDisplay {
    #[from]
    source: Inner,
}

// A unit struct binds nothing.
#[derive(Error, Debug)]
#[error("unit")]
struct Unit;
