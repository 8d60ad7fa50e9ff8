// The typical item: a message naming two fields, one of them the source.
#[derive(Error, Debug)]
#[error("read {path}: {source}")]
pub struct ReadError {
    path: String,
    #[source]
    source: std::io::Error,
}
