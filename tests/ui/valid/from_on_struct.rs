use faultry::Error;

#[derive(Error, Debug)]
#[error("config failed")]
#[from]
pub struct ConfigError;

fn main() {}
