// Items whose attributes the derive rejects: in the IDE's server each must
// expand to its compile_error!, the same tokens and spans as faultry-expand's,
// and rust-analyzer must have the message to show.
#[derive(Debug, faultry::Error)]
#[error(transparent)]
pub struct TwoFields(u8, u8);

#[derive(Debug, faultry::Error)]
pub enum MissingMessage {
    #[error("first")]
    First,
    Second,
}

#[derive(Debug, faultry::Error)]
#[error("twice")]
pub struct TwoSources {
    #[source]
    a: std::io::Error,
    #[source]
    b: std::io::Error,
}
