//! Error types whose attributes come from a `macro_rules!` caller while the derive
//! is written in the macro body: the generated code must still find its own
//! `self` and pattern bindings.
#![deny(warnings)]

use faultry::Error;
use std::error::Error as _;
use std::io;

macro_rules! wrapper {
    ($(#[$m:meta])* $name:ident($t:ty)) => {
        #[derive(Error, Debug)]
        $(#[$m])*
        pub struct $name($t);
    };
}

macro_rules! with_fields {
    ($name:ident { $($(#[$m:meta])* $f:ident: $t:ty),* }) => {
        #[derive(Error, Debug)]
        #[error("failed")]
        pub struct $name { $($(#[$m])* $f: $t),* }
    };
}

macro_rules! one_variant {
    ($(#[$m:meta])* $name:ident :: $variant:ident($t:ty)) => {
        #[derive(Error, Debug)]
        pub enum $name {
            $(#[$m])*
            $variant($t),
        }
    };
}

wrapper!(#[error(transparent)] Transparent(io::Error));
with_fields!(Marked { #[source] inner: io::Error });
with_fields!(Converted { #[from] inner: io::Error });
one_variant!(#[error(transparent)] Outer::Io(io::Error));

#[test]
fn attributes_from_the_macro_caller() {
    let t = Transparent(io::Error::new(io::ErrorKind::Other, "disk"));
    assert_eq!(t.to_string(), "disk");
    assert!(t.source().is_none(), "transparent forwards source() of io::Error");

    let m = Marked { inner: io::Error::new(io::ErrorKind::Other, "inner") };
    assert_eq!(m.source().map(ToString::to_string).as_deref(), Some("inner"));

    let c = Converted::from(io::Error::new(io::ErrorKind::Other, "converted"));
    assert_eq!(c.to_string(), "failed");
    assert_eq!(c.source().map(ToString::to_string).as_deref(), Some("converted"));

    let o = Outer::Io(io::Error::new(io::ErrorKind::Other, "outer"));
    assert_eq!(o.to_string(), "outer");
}

// The message comes from the caller, the fields from the macro body.
macro_rules! message_from_caller {
    ($name:ident, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        pub struct $name {
            pub path: String,
            pub code: i32,
        }
    };
}

message_from_caller!(NotFound, "not found: {path} ({code:?})");

#[test]
fn message_naming_fields_from_the_macro_caller() {
    let e = NotFound { path: "/x".into(), code: 2 };
    assert_eq!(e.to_string(), "not found: /x (2)");
}
