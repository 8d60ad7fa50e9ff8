//! Edition 2021, checked by the lints that prepare a move to 2024; `gen` is still
//! a plain identifier.
#![deny(warnings, rust_2018_idioms, unused_qualifications, rust_2024_compatibility)]

#[path = "../common/errors.rs"]
pub mod errors;

#[cfg(feature = "compile-fail")]
#[path = "../common/fail.rs"]
pub mod fail;

/// A field named with the word that 2024 reserves.
#[allow(keyword_idents_2024)]
pub mod generator {
    use faultry::Error;

    #[derive(Error, Debug)]
    #[error("generator {gen} stopped at step {}", .gen + 1)]
    pub struct Stopped {
        pub gen: u32,
    }

    #[test]
    fn gen_field() {
        assert_eq!(Stopped { gen: 4 }.to_string(), "generator 4 stopped at step 5");
    }
}
