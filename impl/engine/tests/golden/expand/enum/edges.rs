// Enum-level attributes and enums without variants.

// No variants: empty error implementation, `match * self { }`.
#[derive(Error, Debug)]
enum Never {}

// The enum's format for the variants without one of their own.
#[derive(Error, Debug)]
#[error("code {0}")]
enum Inherited {
    First(u8),
    #[error("own {name}")]
    Second { name: String },
    Third(u16),
}

// Every variant transparent, by the enum's marker.
#[derive(Error, Debug)]
#[error(transparent)]
enum AllTransparent {
    Io(std::io::Error),
    Named { inner: Inner },
}

// Neither messages nor sources: only the error implementation.
#[derive(Error, Debug)]
enum Silent {
    A,
    B(u8),
}
