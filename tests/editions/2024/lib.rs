//! Edition 2024: `gen` is reserved too.
#![deny(warnings, rust_2018_idioms, unused_qualifications)]

#[path = "../common/errors.rs"]
pub mod errors;

#[cfg(feature = "compile-fail")]
#[path = "../common/fail.rs"]
pub mod fail;

/// A field named with the word that 2024 reserves.
pub mod generator {
    use faultry::Error;

    #[derive(Error, Debug)]
    #[error("generator {} stopped at step {step}", .r#gen, step = .r#gen + 1)]
    pub struct Stopped {
        pub r#gen: u32,
    }

    #[test]
    fn gen_field() {
        assert_eq!(Stopped { r#gen: 4 }.to_string(), "generator 4 stopped at step 5");
    }
}
