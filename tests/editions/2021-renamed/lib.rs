//! Edition 2021 with the dependency renamed: the generated code names the crate
//! `faultry`, which the crate root gives back.
#![deny(warnings, rust_2018_idioms, unused_qualifications)]

extern crate errors_dep as faultry;

#[path = "../common/errors.rs"]
pub mod errors;

#[cfg(feature = "compile-fail")]
#[path = "../common/fail.rs"]
pub mod fail;

/// The derive under the dependency's own name, in a module and in a function.
pub mod own_name {
    use errors_dep::Error;
    use std::backtrace::Backtrace;

    #[derive(Error, Debug)]
    #[error("cannot read {path}")]
    pub struct ReadError {
        pub path: std::path::PathBuf,
        pub source: std::io::Error,
    }

    #[derive(errors_dep::Error, Debug)]
    pub enum LoadError {
        #[error("bad number")]
        Number {
            #[from]
            source: std::num::ParseIntError,
            backtrace: Backtrace,
        },
        #[error(transparent)]
        Read(#[from] ReadError),
    }

    #[test]
    fn renamed() {
        use std::error::Error as _;

        #[derive(Error, Debug)]
        #[error("inner {0}")]
        struct Inner(u8);

        let e = LoadError::from(ReadError {
            path: "a.toml".into(),
            source: std::io::Error::new(std::io::ErrorKind::NotFound, "gone"),
        });
        assert_eq!(e.to_string(), "cannot read a.toml");
        assert_eq!(e.source().unwrap().to_string(), "gone");
        assert!(matches!("x".parse::<u8>().map_err(LoadError::from), Err(LoadError::Number { .. })));
        assert_eq!(Inner(2).to_string(), "inner 2");
    }
}
