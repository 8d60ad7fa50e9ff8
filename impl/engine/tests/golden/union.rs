#[derive(Error)]
#[error(transparent)]
union U {
    a: u8,
}
