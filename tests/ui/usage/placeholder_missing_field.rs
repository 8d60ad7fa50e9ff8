use faultry::Error;

// `{lenght}` names no field: it stays a plain name, which the compiler looks up
// and reports at the format string.
#[derive(Error, Debug)]
#[error("frame of {lenght} bytes")]
pub struct FrameError {
    length: usize,
}

fn main() {}
