// A field marked #[backtrace] must hold a std::backtrace::Backtrace (or an Option
// of one): what the provide method hands over on a compiler that has it is
// checked everywhere, so a source builds on all compilers or on none.
use faultry::Error;

#[derive(Error, Debug)]
#[error("plain")]
pub struct Plain {
    #[backtrace]
    trace: String,
}

#[derive(Error, Debug)]
#[error("optional")]
pub struct Optional {
    source: std::io::Error,
    #[backtrace]
    trace: Option<u32>,
}

#[derive(Error, Debug)]
pub enum Variants {
    #[error("tuple")]
    Tuple(#[backtrace] &'static str),
    #[error("named")]
    Named {
        #[backtrace]
        trace: Option<Box<std::backtrace::Backtrace>>,
    },
    #[error("fine")]
    Fine(#[backtrace] std::backtrace::Backtrace),
}

fn main() {}
