use faultry::Error;

#[derive(Error)]
#[error("bits")]
pub union Bits {
    word: u32,
    bytes: [u8; 4],
}

fn main() {}
