//! Empty: the crate is a home for the tests in tests/, which need nightly.
