use faultry::Error;

// `.lenght` names no field of the struct.
#[derive(Error, Debug)]
#[error("frame of {} bytes", .lenght)]
pub struct FrameError {
    length: usize,
}

fn main() {}
