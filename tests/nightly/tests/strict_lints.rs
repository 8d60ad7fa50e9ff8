//! The strict lint set on nightly, where the derive also writes `provide` and
//! forwards requests to sources: the shapes of the stable crate's
//! tests/strict_lints.rs, under its lints. No feature gate, as in a user's crate.
#![deny(warnings, missing_docs)]

#[path = "../../strict_lints.rs"]
pub mod shapes;
