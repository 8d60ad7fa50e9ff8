// The error types of an ordinary library, compiled by every edition crate beside
// this folder (as `pub mod errors`, through `#[path]`), with the tests of what they
// do. The code means the same in every edition: `dyn` only in types, no `async`,
// `faultry` reached from the crate root (2015 names it with `extern crate`).

use std::backtrace::Backtrace;
use std::error::Error as StdError;
use std::fmt;
use std::io;
use std::num::ParseIntError;
use std::path::PathBuf;

use faultry::Error;

/// A unit struct.
#[derive(Error, Debug)]
#[error("disk full")]
pub struct DiskFull;

/// A named source beside a path, which is shown through `.display()`.
#[derive(Error, Debug)]
#[error("cannot read {path}")]
pub struct ReadError {
    pub path: PathBuf,
    pub source: io::Error,
}

/// Positional fields, argument expressions and format specs.
#[derive(Error, Debug)]
#[error("line {}: expected {expected}, found {1:?} at {2:#06x}", .0 + 1, expected = .3.join(" or "))]
pub struct SyntaxError(pub usize, pub String, pub u16, pub Vec<&'static str>);

/// A field borrowed from the input.
#[derive(Error, Debug)]
#[error("unknown flag `{name}`")]
pub struct UnknownFlag<'a> {
    pub name: &'a str,
}

/// A generic source: the derive bounds `E` only as far as the impls need it.
#[derive(Error, Debug)]
#[error("while {action}: {inner}")]
pub struct Context<E> {
    pub action: &'static str,
    #[source]
    pub inner: E,
}

/// An optional source beside a backtrace field.
#[derive(Error, Debug)]
#[error("lookup of {key:?} failed")]
pub struct LookupError {
    pub key: String,
    pub source: Option<io::Error>,
    pub backtrace: Backtrace,
}

/// A raw identifier, valid in every edition.
#[derive(Error, Debug)]
#[error("unsupported {kind} entry", kind = .r#type)]
pub struct Unsupported {
    pub r#type: &'static str,
}

/// Fields named with reserved words, as `cargo fix --edition` writes them.
#[derive(Error, Debug)]
#[error("attempt {} of {max} failed", .r#try)]
pub struct Attempt {
    pub r#try: u32,
    pub max: u32,
    #[source]
    pub r#async: io::Error,
}

/// Every kind of variant, conversions with and without a backtrace.
#[derive(Error, Debug)]
pub enum ConfigError {
    #[error("config file missing")]
    Missing,
    #[error(transparent)]
    Read(#[from] ReadError),
    #[error("bad port {value:?}")]
    Port {
        value: String,
        #[source]
        cause: ParseIntError,
    },
    #[error("key {key} is set on lines {first} and {second}")]
    Duplicate { key: String, first: u32, second: u32 },
    #[error("invalid syntax")]
    Syntax(#[from] SyntaxError, Backtrace),
    #[error("lookup")]
    Lookup(#[from] LookupError, #[backtrace] Option<Backtrace>),
    #[error(transparent)]
    Other(Box<dyn StdError + Send + Sync>),
}

/// A transparent wrapper that converts from the error it hides.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(#[from] ConfigError);

/// A hand-written error, to show that the derive mixes with them.
#[derive(Debug)]
pub struct Manual;

impl fmt::Display for Manual {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("manual")
    }
}

impl StdError for Manual {}

#[cfg(test)]
mod tests {
    use super::*;

    /// The message of an error followed by those of its sources, outermost first.
    fn chain(error: &(dyn StdError + 'static)) -> Vec<String> {
        let mut messages = Vec::new();
        let mut next = Some(error);
        while let Some(error) = next {
            messages.push(error.to_string());
            next = error.source();
        }
        messages
    }

    fn not_found() -> io::Error {
        io::Error::new(io::ErrorKind::NotFound, "no such file")
    }

    fn read_error() -> ReadError {
        ReadError { path: PathBuf::from("/etc/app.toml"), source: not_found() }
    }

    fn syntax_error() -> SyntaxError {
        SyntaxError(6, "]".to_owned(), 0x2a, vec!["`=`", "`.`"])
    }

    #[test]
    fn messages_and_sources() {
        let bad_port = "80a".parse::<u16>().unwrap_err();
        let port_message = bad_port.to_string();
        let cases: Vec<(Box<dyn StdError>, Vec<&str>)> = vec![
            (Box::new(DiskFull), vec!["disk full"]),
            (Box::new(read_error()), vec!["cannot read /etc/app.toml", "no such file"]),
            (
                Box::new(syntax_error()),
                vec!["line 7: expected `=` or `.`, found \"]\" at 0x002a"],
            ),
            (
                Box::new(Context { action: "loading the cache", inner: not_found() }),
                vec!["while loading the cache: no such file", "no such file"],
            ),
            (
                Box::new(Context { action: "reading", inner: read_error() }),
                vec!["while reading: cannot read /etc/app.toml", "cannot read /etc/app.toml", "no such file"],
            ),
            (
                Box::new(LookupError { key: "host".to_owned(), source: Some(not_found()), backtrace: Backtrace::capture() }),
                vec!["lookup of \"host\" failed", "no such file"],
            ),
            (
                Box::new(LookupError { key: "port".to_owned(), source: None, backtrace: Backtrace::capture() }),
                vec!["lookup of \"port\" failed"],
            ),
            (Box::new(Unsupported { r#type: "symlink" }), vec!["unsupported symlink entry"]),
            (
                Box::new(Attempt { r#try: 2, max: 5, r#async: not_found() }),
                vec!["attempt 2 of 5 failed", "no such file"],
            ),
            (Box::new(ConfigError::Missing), vec!["config file missing"]),
            // Transparent: the message and the source are those of the field.
            (Box::new(ConfigError::Read(read_error())), vec!["cannot read /etc/app.toml", "no such file"]),
            (
                Box::new(ConfigError::Port { value: "80a".to_owned(), cause: bad_port }),
                vec!["bad port \"80a\"", &port_message],
            ),
            (
                Box::new(ConfigError::Duplicate { key: "name".to_owned(), first: 3, second: 9 }),
                vec!["key name is set on lines 3 and 9"],
            ),
            (
                Box::new(ConfigError::Other(Box::new(Manual))),
                vec!["manual"],
            ),
            (Box::new(Opaque(ConfigError::Missing)), vec!["config file missing"]),
            (
                Box::new(Opaque(ConfigError::Read(read_error()))),
                vec!["cannot read /etc/app.toml", "no such file"],
            ),
        ];
        for (error, expected) in &cases {
            assert_eq!(chain(&**error), *expected, "{:?}", error);
        }

        let input = String::from("--colour");
        let flag = UnknownFlag { name: &input[2..] };
        assert_eq!(flag.to_string(), "unknown flag `colour`");
        assert!(flag.source().is_none());
    }

    #[test]
    fn conversions() {
        fn load(fail: bool) -> Result<(), ConfigError> {
            if fail {
                Err(read_error())?;
            }
            Ok(())
        }
        assert!(load(false).is_ok());
        let e = load(true).unwrap_err();
        assert!(matches!(e, ConfigError::Read(_)), "{:?}", e);

        let e = ConfigError::from(syntax_error());
        assert!(matches!(e, ConfigError::Syntax(SyntaxError(6, _, 0x2a, _), _)), "{:?}", e);
        assert_eq!(chain(&e), ["invalid syntax", "line 7: expected `=` or `.`, found \"]\" at 0x002a"]);

        // A conversion into an optional backtrace always captures one.
        let lookup = LookupError { key: "user".to_owned(), source: None, backtrace: Backtrace::capture() };
        match ConfigError::from(lookup) {
            ConfigError::Lookup(inner, trace) => {
                assert_eq!(inner.key, "user");
                assert!(trace.is_some());
            }
            other => panic!("{:?}", other),
        }

        let e = Opaque::from(ConfigError::Missing);
        assert_eq!(e.to_string(), "config file missing");
        let e: Opaque = ConfigError::from(read_error()).into();
        assert_eq!(chain(&e), ["cannot read /etc/app.toml", "no such file"]);
    }
}
