// Every place the CLI finds a derive, and the ones it reports instead.
use faultry::Error;

#[cfg_attr(feature = "std", derive(Debug, Error))]
#[cfg_attr(feature = "std", error("under cfg_attr"))]
pub struct UnderCfgAttr;

#[derive(Debug)]
#[cfg_attr(all(unix, not(miri)), cfg_attr(feature = "x", allow(dead_code), derive(faultry::Error)))]
#[cfg_attr(test, derive(Clone))]
pub enum NestedCfgAttr {
    #[cfg_attr(feature = "std", error("first {0}"))]
    First(#[cfg_attr(any(), source)] std::io::Error),
}

fn body() {
    let _ = 1;
    #[derive(Error, Debug)]
    #[error("in a function body")]
    struct InFunction;
    {
        #[derive(Error, Debug)]
        #[error("in a block")]
        struct InBlock;
    }
}

impl Holder {
    fn method() {
        #[derive(Error, Debug)]
        #[error("in a method")]
        struct InMethod;
    }
}

const _: () = {
    #[derive(Error, Debug)]
    #[error("in a const block")]
    struct InConst;
};

mod a {
    mod b {
        #[derive(super::super::Error, Debug)]
        #[error("deep")]
        struct Deep;
    }
}

macro_rules! make_error {
    ($name:ident) => {
        #[derive(Error, Debug)]
        #[error("made")]
        struct $name;
    };
}

make_error!(Made);

wrapper! {
    #[derive(Error, Debug)]
    #[error("in a macro call")]
    struct InMacroCall;
}

struct Fields {
    #[derive(Error)]
    field: u8,
}
