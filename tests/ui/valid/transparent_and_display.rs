use faultry::Error;

// The variant inherits the enum's display, which clashes with its own marker.
#[derive(Error, Debug)]
#[error("load failed")]
pub enum LoadError {
    #[error(transparent)]
    Io(std::io::Error),
}

fn main() {}
