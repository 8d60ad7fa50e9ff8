//! Edition 2015: paths in `use` start at the crate root, and `async`, `await`,
//! `dyn` and `try` are plain identifiers.
#![deny(warnings)]

extern crate faultry;

#[path = "../common/errors.rs"]
pub mod errors;

#[cfg(feature = "compile-fail")]
#[path = "../common/fail.rs"]
pub mod fail;

/// A rejected item with such fields: the derive's message, not a resolution error.
#[cfg(feature = "compile-fail")]
pub mod keywords_fail {
    use std::io;

    use faultry::Error;

    #[derive(Error, Debug)]
    #[error("task {async} failed")]
    pub struct Task {
        pub async: u32,
        #[source]
        #[source] //~ duplicate #[source] attribute
        pub try: io::Error,
    }
}

/// Fields named with the words that later editions reserve.
pub mod keywords {
    use std::error::Error as StdError;
    use std::io;

    use faultry::Error;

    #[derive(Error, Debug)]
    #[error("task {async} failed after {try} tries: {dyn}")]
    pub struct TaskError {
        pub async: u32,
        pub try: u8,
        pub dyn: String,
        #[source]
        pub await: io::Error,
    }

    #[derive(Error, Debug)]
    pub enum Step {
        #[error("{async:?} never finished")]
        Pending { async: &'static str },
        #[error("waited {} ms, {} left", .await, .try - .await)]
        Waited { await: u64, try: u64 },
        #[error("retry {try}")]
        Retry {
            try: u8,
            #[source]
            await: io::Error,
        },
        #[error("i/o")]
        Io(#[from] io::Error),
        #[error("{dyn}")]
        Dyn {
            #[source]
            dyn: Box<dyn StdError + Send + Sync>,
        },
    }

    #[cfg(test)]
    mod tests {
        use super::*;
        use std::fmt;

        #[derive(Debug)]
        struct Shutdown;

        impl fmt::Display for Shutdown {
            fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str("shutting down")
            }
        }

        impl StdError for Shutdown {}

        #[test]
        fn keyword_fields() {
            let refused = || io::Error::new(io::ErrorKind::ConnectionRefused, "refused");
            let e = TaskError { async: 7, try: 3, dyn: "worker".to_owned(), await: refused() };
            assert_eq!(e.to_string(), "task 7 failed after 3 tries: worker");
            assert_eq!(e.source().map(|s| s.to_string()), Some("refused".to_owned()));

            let cases = [
                (Step::Pending { async: "fetch" }, "\"fetch\" never finished", None),
                (Step::Waited { await: 40, try: 100 }, "waited 40 ms, 60 left", None),
                (Step::Retry { try: 2, await: refused() }, "retry 2", Some("refused")),
                (Step::from(refused()), "i/o", Some("refused")),
                (Step::Dyn { dyn: Box::new(Shutdown) }, "shutting down", Some("shutting down")),
            ];
            for &(ref step, message, source) in &cases {
                assert_eq!(step.to_string(), message);
                assert_eq!(step.source().map(|s| s.to_string()), source.map(String::from));
            }
        }
    }
}
