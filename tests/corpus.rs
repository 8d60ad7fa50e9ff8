// Error types written the way widely used crates write them: archive and image
// readers, version and URL parsers, config loaders, HTTP clients and servers,
// database drivers, command-line tools, serializers and compilers. Each section
// is one such library; its test checks every message, walks every source chain
// and uses the conversions the way the library's callers would.
//
// The items are top-level (the driver's sits in a module of its own), so that
// rust-analyzer's expander can be run on this file too:
//   python3 ra_expand.py target/debug/libfaultry_impl.so Error tests/corpus.rs --all
#![deny(warnings)]
#![deny(clippy::all)]
// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace cases need the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::{Backtrace, BacktraceStatus};
use std::error::Error as StdError;
use std::ffi::OsString;
use std::fmt::{self, Debug, Display};
use std::io;
use std::num::{ParseFloatError, ParseIntError};
use std::ops::Range;
use std::path::{Path, PathBuf};
use std::time::Duration;

use faultry::Error;

/// The message of an error followed by the messages of its sources, outermost first.
fn chain(error: &(dyn StdError + 'static)) -> Vec<String> {
    let mut messages = Vec::new();
    let mut next = Some(error);
    while let Some(error) = next {
        messages.push(error.to_string());
        next = error.source();
    }
    messages
}

fn not_found(what: &str) -> io::Error {
    io::Error::new(io::ErrorKind::NotFound, what.to_owned())
}

fn bad_int() -> ParseIntError {
    "12a".parse::<u32>().unwrap_err()
}

/// Checks each error's whole chain of messages.
fn assert_chains(cases: &[(&(dyn StdError + 'static), &[&str])]) {
    for (error, expected) in cases {
        assert_eq!(chain(*error), *expected, "{error:?}");
    }
}

// ---- an archive reader ----------------------------------------------------------

/// What can go wrong while reading an archive.
#[derive(Error, Debug)]
#[non_exhaustive]
pub enum ZipError {
    /// The reader failed.
    #[error("i/o error")]
    Io(#[from] io::Error),
    /// The archive is not a valid zip file.
    #[error("invalid Zip archive: {0}")]
    InvalidArchive(&'static str),
    #[error("unsupported Zip archive: {0}")]
    UnsupportedArchive(String),
    #[error("specified file not found in archive")]
    FileNotFound,
    #[error("entry {name:?} is {size} bytes, over the limit of {limit}")]
    TooLarge { name: String, size: u64, limit: u64 },
    #[error("bad checksum for {name}: expected {expected:#010x}, found {found:#010x}")]
    Checksum {
        name: String,
        expected: u32,
        found: u32,
    },
}

pub fn open_archive(fail: bool) -> Result<u32, ZipError> {
    if fail {
        Err(not_found("archive.zip"))?;
    }
    Ok(1)
}

#[test]
fn archive_errors() {
    let io = ZipError::from(not_found("data.bin"));
    let checksum = ZipError::Checksum {
        name: "a.txt".into(),
        expected: 0xdead,
        found: 0xbeef,
    };
    assert_chains(&[
        (&io, &["i/o error", "data.bin"]),
        (
            &ZipError::InvalidArchive("bad magic"),
            &["invalid Zip archive: bad magic"],
        ),
        (
            &ZipError::UnsupportedArchive("zip64".into()),
            &["unsupported Zip archive: zip64"],
        ),
        (
            &ZipError::FileNotFound,
            &["specified file not found in archive"],
        ),
        (
            &ZipError::TooLarge {
                name: "big".into(),
                size: 10,
                limit: 5,
            },
            &["entry \"big\" is 10 bytes, over the limit of 5"],
        ),
        (
            &checksum,
            &["bad checksum for a.txt: expected 0x0000dead, found 0x0000beef"],
        ),
    ]);
    let err = open_archive(true).unwrap_err();
    assert!(matches!(&err, ZipError::Io(e) if e.kind() == io::ErrorKind::NotFound));
    assert_eq!(open_archive(false).unwrap(), 1);
}

// ---- an image decoder --------------------------------------------------------

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Format {
    Png,
    Gif,
}

impl Display for Format {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            Format::Png => "PNG",
            Format::Gif => "GIF",
        })
    }
}

#[derive(Error, Debug)]
pub enum DecodingError {
    #[error("format error decoding {format}: {message}")]
    Format { format: Format, message: String },
    #[error("image dimensions {}x{} exceed the limit of {} pixels", .width, .height, .max_pixels)]
    Limits {
        width: u32,
        height: u32,
        max_pixels: u64,
    },
    #[error("unexpected end of stream after {} of {} bytes", .0.len(), .1)]
    Truncated(Vec<u8>, usize),
    #[error("{0} does not support {1:?} color")]
    Color(Format, &'static str),
    #[error("{}", match .0 { Format::Png => "no IDAT chunk", Format::Gif => "no image descriptor" })]
    NoData(Format),
}

/// A struct error whose only field is an enum of reasons, as `png` does.
#[derive(Error, Debug)]
#[error("{format} decoder: {reason:?}")]
pub struct UnsupportedError {
    pub format: Format,
    pub(crate) reason: Reason,
}

#[derive(Debug)]
pub enum Reason {
    Interlaced,
}

#[test]
fn image_errors() {
    let cases: &[(&dyn StdError, &str)] = &[
        (
            &DecodingError::Format {
                format: Format::Png,
                message: "bad CRC".into(),
            },
            "format error decoding PNG: bad CRC",
        ),
        (
            &DecodingError::Limits {
                width: 3,
                height: 4,
                max_pixels: 10,
            },
            "image dimensions 3x4 exceed the limit of 10 pixels",
        ),
        (
            &DecodingError::Truncated(vec![1, 2], 8),
            "unexpected end of stream after 2 of 8 bytes",
        ),
        (
            &DecodingError::Color(Format::Gif, "rgb16"),
            "GIF does not support \"rgb16\" color",
        ),
        (&DecodingError::NoData(Format::Png), "no IDAT chunk"),
        (&DecodingError::NoData(Format::Gif), "no image descriptor"),
        (
            &UnsupportedError {
                format: Format::Png,
                reason: Reason::Interlaced,
            },
            "PNG decoder: Interlaced",
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(error.to_string(), *expected);
        assert!(error.source().is_none());
    }
}

// ---- a version parser and a URL parser ------------------------------------------

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Position {
    Major,
    Minor,
    Pre,
}

impl fmt::Display for Position {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(match self {
            Position::Major => "major",
            Position::Minor => "minor",
            Position::Pre => "pre-release identifier",
        })
    }
}

/// Errors compare equal in tests only, as many parsers derive it.
#[derive(Error, Debug, Clone)]
#[cfg_attr(test, derive(PartialEq, Eq))]
// A serializer's attribute behind a feature that is off: the derive never sees it.
#[cfg_attr(any(), serde(rename_all = "kebab-case"))]
pub enum VersionError {
    #[error("empty string, expected a semver version")]
    Empty,
    #[error("unexpected character {ch:?} while parsing {pos}")]
    UnexpectedChar { ch: char, pos: Position },
    #[error("invalid leading zero in {0} version number")]
    LeadingZero(Position),
    #[error("value of {0} version number exceeds u64::MAX")]
    Overflow(Position),
    #[error("unexpected end of input while parsing {0}")]
    UnexpectedEnd(Position),
    #[error("unexpected character {:?} after {}", .1, .0)]
    After(Position, char),
}

pub fn parse_major(text: &str) -> Result<u64, VersionError> {
    match text.chars().next() {
        None => Err(VersionError::Empty),
        Some('0') if text.len() > 1 => Err(VersionError::LeadingZero(Position::Major)),
        Some(ch) if !ch.is_ascii_digit() => Err(VersionError::UnexpectedChar {
            ch,
            pos: Position::Major,
        }),
        _ => text
            .parse()
            .map_err(|_| VersionError::Overflow(Position::Major)),
    }
}

/// The shape of `url::ParseError`: a fieldless enum with a message per variant,
/// comparable and copyable.
#[derive(Error, Debug, Clone, Copy, PartialEq, Eq, Hash, PartialOrd, Ord)]
#[non_exhaustive]
pub enum UrlError {
    #[error("empty host")]
    EmptyHost,
    #[error("invalid international domain name")]
    IdnaError,
    #[error("invalid port number")]
    InvalidPort,
    #[error("relative URL without a base")]
    RelativeUrlWithoutBase,
    #[error("URLs more than 4 GB are not supported")]
    Overflow,
}

#[test]
fn parser_errors() {
    let cases = [
        (
            parse_major("").unwrap_err(),
            "empty string, expected a semver version",
        ),
        (
            parse_major("x1").unwrap_err(),
            "unexpected character 'x' while parsing major",
        ),
        (
            parse_major("01").unwrap_err(),
            "invalid leading zero in major version number",
        ),
        (
            parse_major("99999999999999999999").unwrap_err(),
            "value of major version number exceeds u64::MAX",
        ),
        (
            VersionError::UnexpectedEnd(Position::Minor),
            "unexpected end of input while parsing minor",
        ),
        (
            VersionError::After(Position::Pre, '!'),
            "unexpected character '!' after pre-release identifier",
        ),
    ];
    for (error, expected) in &cases {
        assert_eq!(error.to_string(), *expected);
        assert_eq!(error.clone(), *error);
    }
    assert_eq!(parse_major("42"), Ok(42));
    let urls = [
        (UrlError::EmptyHost, "empty host"),
        (UrlError::IdnaError, "invalid international domain name"),
        (UrlError::InvalidPort, "invalid port number"),
        (
            UrlError::RelativeUrlWithoutBase,
            "relative URL without a base",
        ),
        (UrlError::Overflow, "URLs more than 4 GB are not supported"),
    ];
    for (error, expected) in urls {
        assert_eq!(error.to_string(), expected);
    }
    assert!(UrlError::EmptyHost < UrlError::Overflow);
}

// ---- a configuration loader ---------------------------------------------------------

#[derive(Error, Debug)]
pub enum ConfigError {
    #[error("configuration file {path:?} not found")]
    NotFound { path: PathBuf },
    #[error("cannot read {}", .path.display())]
    Read {
        path: PathBuf,
        #[source]
        error: io::Error,
    },
    #[error("{path}:{line}: {message}")]
    Syntax {
        path: PathBuf,
        line: usize,
        message: String,
    },
    #[error("invalid value for `{key}`: {source}")]
    Value { key: String, source: ParseIntError },
    #[error("environment variable {name} is not unicode: {value:?}")]
    NotUnicode { name: String, value: OsString },
    #[error("{0}: unknown section [{1}]")]
    Section(PathBuf, String),
    #[error(transparent)]
    Other(#[from] Box<dyn StdError + Send + Sync>),
}

/// A loader error that borrows the path it was given.
#[derive(Error, Debug)]
pub enum LoadError<'a> {
    #[error("{path}: not a file")]
    NotAFile { path: &'a Path },
    #[error("cannot open {path:?}")]
    Open {
        path: &'a Path,
        #[source]
        source: io::Error,
    },
    #[error("{0} is empty")]
    Empty(&'a Path),
    #[error("profile {0} is not defined")]
    Profile(&'a str),
}

fn port(text: &str) -> Result<u16, Box<dyn StdError + Send + Sync>> {
    Ok(text.parse::<u16>()?)
}

pub fn load(port_text: &str) -> Result<u16, ConfigError> {
    Ok(port(port_text)?)
}

#[test]
fn config_errors() {
    let path = Path::new("/etc/app/config.toml");
    let read = ConfigError::Read {
        path: path.into(),
        error: not_found("gone"),
    };
    let value = ConfigError::Value {
        key: "port".into(),
        source: "x".parse::<u16>().unwrap_err(),
    };
    let other = load("70000").unwrap_err();
    assert_chains(&[
        (
            &ConfigError::NotFound { path: path.into() },
            &["configuration file \"/etc/app/config.toml\" not found"],
        ),
        (&read, &["cannot read /etc/app/config.toml", "gone"]),
        (
            &ConfigError::Syntax {
                path: path.into(),
                line: 3,
                message: "expected `=`".into(),
            },
            &["/etc/app/config.toml:3: expected `=`"],
        ),
        (
            &value,
            &[
                "invalid value for `port`: invalid digit found in string",
                "invalid digit found in string",
            ],
        ),
        (
            &ConfigError::NotUnicode {
                name: "HOME".into(),
                value: "h\u{e9}".into(),
            },
            &["environment variable HOME is not unicode: \"h\u{e9}\""],
        ),
        (
            &ConfigError::Section(PathBuf::from("a.ini"), "core".into()),
            &["a.ini: unknown section [core]"],
        ),
        // Transparent: the boxed error's own message, then its own source (none).
        (&other, &["number too large to fit in target type"]),
    ]);
    assert_eq!(load("8080").unwrap(), 8080);

    let dir = PathBuf::from("conf.d");
    let borrowed = [
        (LoadError::NotAFile { path: &dir }, "conf.d: not a file"),
        (
            LoadError::Open {
                path: &dir,
                source: not_found("x"),
            },
            "cannot open \"conf.d\"",
        ),
        (LoadError::Empty(&dir), "conf.d is empty"),
        (
            LoadError::Profile("release"),
            "profile release is not defined",
        ),
    ];
    for (error, expected) in &borrowed {
        assert_eq!(error.to_string(), *expected);
    }
    assert_eq!(borrowed[1].0.source().unwrap().to_string(), "x");
    assert!(borrowed[0].0.source().is_none());
}

// ---- an HTTP client and an HTTP server --------------------------------------------

type BoxError = Box<dyn StdError + Send + Sync>;

#[derive(Error, Debug)]
pub enum ClientError {
    #[error("builder error: {0}")]
    Builder(String),
    #[error("error sending request for url ({url})")]
    Request {
        url: String,
        #[source]
        source: Box<dyn StdError + Send + Sync + 'static>,
    },
    #[error("HTTP status {} {} for url ({url})", .status.0, .status.1)]
    Status {
        status: (u16, &'static str),
        url: String,
    },
    #[error("too many redirects ({0})")]
    TooManyRedirects(usize),
    #[error("operation timed out after {:?}", .0)]
    Timeout(Duration),
    #[error("invalid header value {value:?} for {name}")]
    InvalidHeader { name: &'static str, value: Vec<u8> },
    #[error("error decoding response body")]
    Decode(#[source] Option<BoxError>),
}

/// `http::status::InvalidStatusCode`: a tuple struct with a private field.
#[derive(Error, Debug, PartialEq)]
#[error("invalid status code {0}: must be in 100..=999")]
pub struct InvalidStatusCode(u16);

pub fn status(code: u16) -> Result<u16, InvalidStatusCode> {
    if (100..=999).contains(&code) {
        Ok(code)
    } else {
        Err(InvalidStatusCode(code))
    }
}

/// Optional sources on structs: found by name, and filled by `From`.
#[derive(Error, Debug)]
#[error("connection upgrade failed")]
pub struct UpgradeError {
    source: Option<Box<dyn StdError + Send + Sync>>,
}

#[derive(Error, Debug)]
#[error("TLS handshake failed")]
pub struct TlsError {
    #[from]
    source: Option<io::Error>,
}

/// Server-side rejections in the style of web frameworks.
#[derive(Error, Debug)]
#[non_exhaustive]
pub enum Rejection {
    #[error("failed to deserialize query string: {0}")]
    Query(#[source] BoxError),
    #[error("request body exceeded the limit of {limit} bytes")]
    LengthLimit { limit: usize },
    #[error("header of type `{name}` was missing")]
    MissingHeader { name: &'static str },
    #[error("connection closed before message completed")]
    IncompleteMessage,
    #[error(transparent)]
    Io(#[from] io::Error),
    #[error("expected request with `Content-Type: {expected}`")]
    ContentType { expected: &'static str },
}

#[test]
fn client_chains() {
    let request = ClientError::Request {
        url: "https://example.com/".into(),
        source: Box::new(not_found("dns lookup failed")),
    };
    let decode = ClientError::Decode(Some("trailing characters".into()));
    assert_chains(&[
        (
            &ClientError::Builder("relative URL".into()),
            &["builder error: relative URL"],
        ),
        (
            &request,
            &[
                "error sending request for url (https://example.com/)",
                "dns lookup failed",
            ],
        ),
        (
            &ClientError::Status {
                status: (404, "Not Found"),
                url: "/x".into(),
            },
            &["HTTP status 404 Not Found for url (/x)"],
        ),
        (
            &ClientError::TooManyRedirects(10),
            &["too many redirects (10)"],
        ),
        (
            &ClientError::Timeout(Duration::from_millis(1500)),
            &["operation timed out after 1.5s"],
        ),
        (
            &ClientError::InvalidHeader {
                name: "accept",
                value: b"\x01".to_vec(),
            },
            &["invalid header value [1] for accept"],
        ),
        (
            &decode,
            &["error decoding response body", "trailing characters"],
        ),
        (
            &ClientError::Decode(None),
            &["error decoding response body"],
        ),
        (
            &status(1000).unwrap_err(),
            &["invalid status code 1000: must be in 100..=999"],
        ),
    ]);
    assert_eq!(status(200), Ok(200));
    let tls: TlsError = not_found("no certificate").into();
    assert_chains(&[
        (
            &UpgradeError {
                source: Some("protocol mismatch".into()),
            },
            &["connection upgrade failed", "protocol mismatch"],
        ),
        (
            &UpgradeError { source: None },
            &["connection upgrade failed"],
        ),
        (&tls, &["TLS handshake failed", "no certificate"]),
        (&TlsError { source: None }, &["TLS handshake failed"]),
    ]);
}

#[test]
fn server_rejections() {
    let query = Rejection::Query("missing field `page`".into());
    let io = Rejection::from(io::Error::new(
        io::ErrorKind::ConnectionReset,
        "reset by peer",
    ));
    assert_chains(&[
        (
            &query,
            &[
                "failed to deserialize query string: missing field `page`",
                "missing field `page`",
            ],
        ),
        (
            &Rejection::LengthLimit { limit: 2048 },
            &["request body exceeded the limit of 2048 bytes"],
        ),
        (
            &Rejection::MissingHeader { name: "Host" },
            &["header of type `Host` was missing"],
        ),
        (
            &Rejection::IncompleteMessage,
            &["connection closed before message completed"],
        ),
        // Transparent over an io::Error that has no source of its own.
        (&io, &["reset by peer"]),
        (
            &Rejection::ContentType {
                expected: "application/json",
            },
            &["expected request with `Content-Type: application/json`"],
        ),
    ]);
}

// ---- a database driver ---------------------------------------------------------------

mod database {
    use super::*;
    use std::fmt;

    #[derive(Debug, Clone, Copy)]
    pub enum Severity {
        Error,
        Fatal,
    }

    impl fmt::Display for Severity {
        fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
            f.write_str(match self {
                Severity::Error => "ERROR",
                Severity::Fatal => "FATAL",
            })
        }
    }

    /// What the server reported.
    #[derive(Error, Debug)]
    #[error("{severity}: {message} (SQLSTATE {code})")]
    pub struct DbError {
        severity: Severity,
        code: String,
        message: String,
        detail: Option<String>,
    }

    impl DbError {
        pub fn detail(&self) -> Option<&str> {
            self.detail.as_deref()
        }
    }

    #[derive(Error, Debug)]
    #[non_exhaustive]
    pub enum Error {
        #[error("error with configuration: {0}")]
        Configuration(#[source] Box<dyn StdError + Send + Sync + 'static>),
        #[error("error returned from database: {0}")]
        Database(#[source] Box<DbError>),
        #[error("error communicating with database: {0}")]
        Io(#[from] io::Error),
        #[error("no rows returned by a query that expected to return at least one row")]
        RowNotFound,
        #[error("type named {type_name} not found")]
        TypeNotFound { type_name: String },
        #[error("column index out of bounds: the len is {len}, but the index is {index}")]
        ColumnIndexOutOfBounds { index: usize, len: usize },
        #[error("no column found for name: {0}")]
        ColumnNotFound(String),
        #[error("error occurred while decoding column {index}: {source}")]
        ColumnDecode {
            index: String,
            #[source]
            source: Box<dyn StdError + Send + Sync + 'static>,
        },
        #[error("pool timed out while waiting for an open connection")]
        PoolTimedOut,
    }

    /// The driver's own `Result`, shadowing the prelude's as drivers do; the
    /// generated code must not be affected by it.
    pub type Result<T, E = Error> = std::result::Result<T, E>;

    pub fn fetch_one(rows: &[i64]) -> Result<i64> {
        rows.first().copied().ok_or(Error::RowNotFound)
    }

    pub fn connect() -> Result<()> {
        Err(io::Error::new(
            io::ErrorKind::ConnectionRefused,
            "connection refused",
        ))?
    }

    #[test]
    fn errors_of_a_driver() {
        let db = DbError {
            severity: Severity::Fatal,
            code: "28P01".into(),
            message: "password authentication failed".into(),
            detail: None,
        };
        assert_eq!(db.detail(), None);
        let database = Error::Database(Box::new(db));
        let decode = Error::ColumnDecode {
            index: "\"id\"".into(),
            source: bad_int().into(),
        };
        let config = Error::Configuration("invalid port".into());
        assert_chains(&[
            (
                &database,
                &[
                    "error returned from database: FATAL: password authentication failed (SQLSTATE 28P01)",
                    "FATAL: password authentication failed (SQLSTATE 28P01)",
                ],
            ),
            (&config, &["error with configuration: invalid port", "invalid port"]),
            (
                &connect().unwrap_err(),
                &["error communicating with database: connection refused", "connection refused"],
            ),
            (
                &fetch_one(&[]).unwrap_err(),
                &["no rows returned by a query that expected to return at least one row"],
            ),
            (&Error::TypeNotFound { type_name: "citext".into() }, &["type named citext not found"]),
            (
                &Error::ColumnIndexOutOfBounds { index: 4, len: 2 },
                &["column index out of bounds: the len is 2, but the index is 4"],
            ),
            (&Error::ColumnNotFound("name".into()), &["no column found for name: name"]),
            (
                &decode,
                &[
                    "error occurred while decoding column \"id\": invalid digit found in string",
                    "invalid digit found in string",
                ],
            ),
            (&Error::PoolTimedOut, &["pool timed out while waiting for an open connection"]),
        ]);
        assert_eq!(fetch_one(&[7]).unwrap(), 7);
        let missing = DbError {
            severity: Severity::Error,
            code: "42P01".into(),
            message: "relation \"users\" does not exist".into(),
            detail: Some("schema public".into()),
        };
        assert_eq!(missing.detail(), Some("schema public"));
        assert_eq!(
            missing.to_string(),
            "ERROR: relation \"users\" does not exist (SQLSTATE 42P01)"
        );
    }
}

// ---- command-line tools ---------------------------------------------------------------

#[derive(Error, Debug)]
pub enum ArgError {
    #[error("unexpected argument '{0}' found")]
    UnknownArgument(String),
    #[error("a value is required for '{arg}' but none was supplied")]
    MissingValue { arg: String },
    #[error("invalid value '{value}' for '{arg}': {source}")]
    InvalidValue {
        arg: String,
        value: String,
        source: ParseIntError,
    },
    // An explicit argument that has a field's name takes the field's place.
    #[error("{path}: {source}", path = .path.display())]
    Io { path: PathBuf, source: io::Error },
    #[error("the following required arguments were not provided:\n  {}", .0.join("\n  "))]
    MissingRequired(Vec<String>),
    #[error("{} conflicts with {}", .0.first().map_or("?", |s| s.as_str()), .0.get(1).map_or("?", String::as_str))]
    Conflict(Vec<String>),
}

/// Flags of a borrowed command line.
#[derive(Error, Debug, PartialEq)]
pub enum FlagError<'a> {
    #[error("unrecognized flag {0}")]
    Unknown(&'a str),
    #[error("flag {flag} expects a value")]
    NoValue { flag: &'a str },
    #[error("flag {flag:?} given {times} times")]
    Repeated { flag: &'a str, times: usize },
}

pub fn parse_flag(arg: &str) -> Result<(&str, &str), FlagError<'_>> {
    let flag = arg.strip_prefix("--").ok_or(FlagError::Unknown(arg))?;
    flag.split_once('=').ok_or(FlagError::NoValue { flag })
}

/// A tool's top-level error: every library error converts into it with `?`.
#[derive(Error, Debug)]
pub enum AppError {
    #[error("argument error")]
    Args(#[from] ArgError),
    #[error("cannot parse {what}")]
    Parse {
        what: &'static str,
        #[source]
        cause: ParseIntError,
    },
    #[error("command failed with exit code {code}{}", .stderr.as_deref().map(|s| format!(": {s}")).unwrap_or_default())]
    Command { code: i32, stderr: Option<String> },
}

fn jobs(text: &str) -> Result<u32, AppError> {
    text.parse().map_err(|cause| AppError::Parse {
        what: "--jobs",
        cause,
    })
}

fn run(args: &[&str]) -> Result<u32, AppError> {
    match args {
        [] => Err(ArgError::MissingRequired(vec![
            "<PATTERN>".into(),
            "<PATH>".into(),
        ]))?,
        [flag] if flag.starts_with('-') => Err(ArgError::UnknownArgument(flag.to_string()))?,
        [one] => jobs(one),
        _ => Err(AppError::Command {
            code: 2,
            stderr: Some("usage".into()),
        }),
    }
}

#[test]
fn tool_errors() {
    let invalid = ArgError::InvalidValue {
        arg: "--jobs".into(),
        value: "x".into(),
        source: bad_int(),
    };
    let io = ArgError::Io {
        path: "src/main.rs".into(),
        source: not_found("No such file or directory"),
    };
    assert_chains(&[
        (
            &run(&["-q"]).unwrap_err(),
            &["argument error", "unexpected argument '-q' found"],
        ),
        (
            &run(&[]).unwrap_err(),
            &[
                "argument error",
                "the following required arguments were not provided:\n  <PATTERN>\n  <PATH>",
            ],
        ),
        (
            &run(&["4x"]).unwrap_err(),
            &["cannot parse --jobs", "invalid digit found in string"],
        ),
        (
            &run(&["a", "b"]).unwrap_err(),
            &["command failed with exit code 2: usage"],
        ),
        (
            &AppError::Command {
                code: 1,
                stderr: None,
            },
            &["command failed with exit code 1"],
        ),
        (
            &ArgError::MissingValue {
                arg: "--color".into(),
            },
            &["a value is required for '--color' but none was supplied"],
        ),
        (
            &invalid,
            &[
                "invalid value 'x' for '--jobs': invalid digit found in string",
                "invalid digit found in string",
            ],
        ),
        (
            &io,
            &[
                "src/main.rs: No such file or directory",
                "No such file or directory",
            ],
        ),
        (
            &ArgError::Conflict(vec!["-a".into(), "-b".into()]),
            &["-a conflicts with -b"],
        ),
        (&ArgError::Conflict(vec![]), &["? conflicts with ?"]),
    ]);
    assert_eq!(run(&["8"]).unwrap(), 8);

    assert_eq!(parse_flag("--color=auto"), Ok(("color", "auto")));
    let cases = [
        (parse_flag("color").unwrap_err(), "unrecognized flag color"),
        (
            parse_flag("--color").unwrap_err(),
            "flag color expects a value",
        ),
        (
            FlagError::Repeated {
                flag: "-v",
                times: 3,
            },
            "flag \"-v\" given 3 times",
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(error.to_string(), expected);
    }
}

// ---- a serialization library ---------------------------------------------------------------

#[derive(Error, Debug)]
pub enum JsonError {
    #[error("{msg} at line {line} column {column}")]
    Syntax {
        msg: Box<str>,
        line: usize,
        column: usize,
    },
    #[error("EOF while parsing {0}")]
    Eof(&'static str),
    #[error("invalid type: {unexpected}, expected {expected}")]
    InvalidType {
        unexpected: String,
        expected: String,
    },
    #[error("missing field `{0}`")]
    MissingField(&'static str),
    #[error(
        "unknown variant `{variant}`, expected one of {}",
        .expected.iter().map(|v| format!("`{v}`")).collect::<Vec<_>>().join(", ")
    )]
    UnknownVariant {
        variant: String,
        expected: &'static [&'static str],
    },
    #[error("invalid escape `\\{0}`")]
    InvalidEscape(char),
    #[error("{0}")]
    Custom(String),
    #[error(transparent)]
    Io(#[from] io::Error),
}

impl JsonError {
    /// The constructor that `serde::de::Error::custom` would be.
    pub fn custom<T: Display>(msg: T) -> Self {
        JsonError::Custom(msg.to_string())
    }
}

/// A binary format's error: a boxed kind behind a small struct, as `bincode` does.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct EncodeError(#[from] Box<ErrorKind>);

#[derive(Error, Debug)]
pub enum ErrorKind {
    #[error("the size limit of {limit} bytes was reached")]
    SizeLimit { limit: u64 },
    #[error("sequence of unknown length")]
    SequenceMustHaveLength,
    #[error("writing failed")]
    Io(#[source] io::Error),
}

#[test]
fn serializer_errors() {
    let unknown = JsonError::UnknownVariant {
        variant: "Purple".into(),
        expected: &["Red", "Green"],
    };
    let cases: &[(&dyn StdError, &str)] = &[
        (
            &JsonError::Syntax {
                msg: "expected value".into(),
                line: 1,
                column: 5,
            },
            "expected value at line 1 column 5",
        ),
        (&JsonError::Eof("a string"), "EOF while parsing a string"),
        (
            &JsonError::InvalidType {
                unexpected: "integer `1`".into(),
                expected: "a string".into(),
            },
            "invalid type: integer `1`, expected a string",
        ),
        (&JsonError::MissingField("id"), "missing field `id`"),
        (
            &unknown,
            "unknown variant `Purple`, expected one of `Red`, `Green`",
        ),
        (&JsonError::InvalidEscape('q'), "invalid escape `\\q`"),
        (&JsonError::custom(format_args!("{} is odd", 3)), "3 is odd"),
        (
            &JsonError::from(not_found("stream closed")),
            "stream closed",
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(error.to_string(), *expected);
    }

    let io = EncodeError::from(Box::new(ErrorKind::Io(not_found("disk full"))));
    // Transparent: the struct shows the kind and continues with the kind's source.
    assert_chains(&[
        (&io, &["writing failed", "disk full"]),
        (
            &EncodeError::from(Box::new(ErrorKind::SizeLimit { limit: 64 })),
            &["the size limit of 64 bytes was reached"],
        ),
        (
            &EncodeError(Box::new(ErrorKind::SequenceMustHaveLength)),
            &["sequence of unknown length"],
        ),
    ]);
}

// ---- a compiler: lexer, parser and type checker diagnostics ------------------------------------

#[derive(Error, Debug, Clone, PartialEq)]
pub enum LexError {
    #[error("unterminated string literal starting at {start}")]
    UnterminatedString { start: usize },
    #[error("invalid character {0:?} at offset {1}")]
    InvalidChar(char, usize),
    #[error("invalid escape sequence `\\{}`", .0)]
    BadEscape(char),
    #[error(r"expected `\n` or `\t` after `\`, found {found:?}")]
    RawMessage { found: char },
    #[error("token at {}..{} is {} bytes long", .span.start, .span.end, .span.len())]
    TooLong { span: Range<usize> },
}

#[derive(Debug, Clone, PartialEq)]
pub struct TypePair {
    pub expected: String,
    pub found: String,
}

#[derive(Error, Debug)]
pub enum TypeError {
    #[error("mismatched types: expected `{}`, found `{}`", .0.expected, .0.found)]
    Mismatch(TypePair),
    #[error("cannot find type `{name}` in this scope")]
    Unknown { name: String },
    #[error("expected {} argument{}, found {}", .expected, if *.expected == 1 { "" } else { "s" }, .found)]
    Arity { expected: usize, found: usize },
    /// A nested diagnostic: the source is another error of the same type.
    #[error("in expansion of `{macro_name}!`")]
    InMacro {
        macro_name: String,
        #[source]
        inner: Box<Self>,
    },
    #[error("while checking `{0}`")]
    Context(String, #[source] Box<TypeError>),
}

/// A diagnostic with its location; the kind is the source.
#[derive(Error, Debug)]
#[error("{file}:{line}:{col}: {kind}")]
pub struct Diagnostic {
    pub file: String,
    pub line: u32,
    pub col: u32,
    #[source]
    pub kind: TypeError,
}

/// Keywords as field names: `r#type` in the format string and in arguments.
#[derive(Error, Debug)]
#[error("`{r#type}` is not a valid {} for `{r#ref}`", .r#match)]
pub struct KeywordFields {
    r#type: String,
    r#match: &'static str,
    r#ref: char,
}

/// The message names the error itself through `self`.
#[derive(Error, Debug)]
#[error("{self:?} at {pos}")]
pub struct SelfShown {
    pos: u32,
}

impl fmt::Display for TypePair {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "{} vs {}", self.expected, self.found)
    }
}

#[test]
fn lexer_messages() {
    let cases = [
        (
            LexError::UnterminatedString { start: 4 },
            "unterminated string literal starting at 4",
        ),
        (
            LexError::InvalidChar('\u{7f}', 9),
            "invalid character '\\u{7f}' at offset 9",
        ),
        (LexError::BadEscape('q'), "invalid escape sequence `\\q`"),
        (
            LexError::RawMessage { found: 'x' },
            "expected `\\n` or `\\t` after `\\`, found 'x'",
        ),
        (
            LexError::TooLong { span: 3..10 },
            "token at 3..10 is 7 bytes long",
        ),
    ];
    for (error, expected) in &cases {
        assert_eq!(error.to_string(), *expected);
    }
}

#[test]
fn nested_diagnostics() {
    let mismatch = TypeError::Mismatch(TypePair {
        expected: "u8".into(),
        found: "&str".into(),
    });
    let nested = Diagnostic {
        file: "src/lib.rs".into(),
        line: 3,
        col: 9,
        kind: TypeError::InMacro {
            macro_name: "vec".into(),
            inner: Box::new(TypeError::Context("main".into(), Box::new(mismatch))),
        },
    };
    assert_chains(&[
        (
            &nested,
            &[
                "src/lib.rs:3:9: in expansion of `vec!`",
                "in expansion of `vec!`",
                "while checking `main`",
                "mismatched types: expected `u8`, found `&str`",
            ],
        ),
        (
            &TypeError::Unknown { name: "Foo".into() },
            &["cannot find type `Foo` in this scope"],
        ),
        (
            &TypeError::Arity {
                expected: 1,
                found: 2,
            },
            &["expected 1 argument, found 2"],
        ),
        (
            &TypeError::Arity {
                expected: 3,
                found: 0,
            },
            &["expected 3 arguments, found 0"],
        ),
    ]);
    let pair = TypePair {
        expected: "a".into(),
        found: "b".into(),
    };
    assert_eq!(pair.to_string(), "a vs b");
}

#[test]
fn keyword_fields_and_self() {
    let keywords = KeywordFields {
        r#type: "u8".into(),
        r#match: "pattern",
        r#ref: 'x',
    };
    assert_eq!(keywords.to_string(), "`u8` is not a valid pattern for `x`");
    assert_eq!(
        SelfShown { pos: 4 }.to_string(),
        "SelfShown { pos: 4 } at 4"
    );
}

// ---- messages: escaped braces, escapes, raw strings, unicode ---------------------------------------

#[derive(Error, Debug)]
pub enum TemplateError {
    #[error("unclosed `{{` in template {name:?}")]
    Unclosed { name: String },
    #[error("stray `}}` at {0}")]
    Stray(usize),
    #[error("{{{0}}} is not a variable")]
    Braced(String),
    #[error("{{}}")]
    OnlyBraces,
    #[error("¡ningún archivo «{0}»! — ✗ 日本語")]
    Unicode(String),
    #[error("line 1\nline 2\t{0}\\end \"quoted\" 'single' \u{1F600} \x41\r")]
    Escapes(u8),
    #[error(r"C:\Users\{0}\AppData")]
    RawBackslashes(String),
    #[error(r#"expected "{0}", found "{1}""#)]
    RawQuotes(char, char),
    #[error(r##"a "# inside: {0}"##)]
    RawHashes(u8),
    #[error(
        "continued \
             line {0}"
    )]
    Continued(u8),
    #[error("plain text with \"quotes\" and a \\ but no placeholder")]
    NoPlaceholder,
    #[error(r"raw without placeholder \d+")]
    RawNoPlaceholder,
    #[error("{0:>6}|{0:<6}|{0:^6}|{1:+}|{1:08.3}|{2:#?}")]
    Aligned(String, f64, (u8, u8)),
    #[error("{:?} and {:?}", .0, ())]
    Positional(Option<u8>),
    #[error("{}{}{}", .0, .0, .0)]
    Repeated(char),
}

#[test]
fn template_messages() {
    let cases = [
        (
            TemplateError::Unclosed {
                name: "index.html".into(),
            },
            "unclosed `{` in template \"index.html\"",
        ),
        (TemplateError::Stray(7), "stray `}` at 7"),
        (
            TemplateError::Braced("user".into()),
            "{user} is not a variable",
        ),
        (TemplateError::OnlyBraces, "{}"),
        (
            TemplateError::Unicode("ß.txt".into()),
            "¡ningún archivo «ß.txt»! — ✗ 日本語",
        ),
        (
            TemplateError::Escapes(9),
            "line 1\nline 2\t9\\end \"quoted\" 'single' 😀 A\r",
        ),
        (
            TemplateError::RawBackslashes("ana".into()),
            "C:\\Users\\ana\\AppData",
        ),
        (
            TemplateError::RawQuotes('a', 'b'),
            "expected \"a\", found \"b\"",
        ),
        (TemplateError::RawHashes(1), "a \"# inside: 1"),
        (TemplateError::Continued(2), "continued line 2"),
        (
            TemplateError::NoPlaceholder,
            "plain text with \"quotes\" and a \\ but no placeholder",
        ),
        (
            TemplateError::RawNoPlaceholder,
            "raw without placeholder \\d+",
        ),
        (
            TemplateError::Aligned("ab".into(), 1.23456, (1, 2)),
            "    ab|ab    |  ab  |+1.23456|0001.235|(\n    1,\n    2,\n)",
        ),
        (TemplateError::Positional(Some(1)), "Some(1) and ()"),
        (TemplateError::Repeated('z'), "zzz"),
    ];
    for (error, expected) in &cases {
        assert_eq!(error.to_string(), *expected);
    }
}

// ---- generic errors: channels, wrappers, retries, conversions ---------------------------------------

/// `std::sync::mpsc::TrySendError`: the unsent value comes back in the error.
#[derive(Error, PartialEq, Eq, Clone, Copy)]
pub enum TrySendError<T> {
    #[error("sending on a full channel")]
    Full(T),
    #[error("sending on a closed channel")]
    Disconnected(T),
}

// The value need not be Debug, as in std.
impl<T> Debug for TrySendError<T> {
    fn fmt(&self, f: &mut std::fmt::Formatter<'_>) -> std::fmt::Result {
        f.write_str(match self {
            TrySendError::Full(_) => "Full(..)",
            TrySendError::Disconnected(_) => "Disconnected(..)",
        })
    }
}

impl<T> TrySendError<T> {
    pub fn into_inner(self) -> T {
        match self {
            TrySendError::Full(t) | TrySendError::Disconnected(t) => t,
        }
    }
}

/// Context added to any error.
#[derive(Error, Debug)]
#[error("{context}: {source}")]
pub struct Context<C: Display, E: StdError + 'static> {
    context: C,
    source: E,
}

/// A generic source bounded in a where clause, a const parameter shown by name.
#[derive(Error, Debug)]
#[error("gave up after {N} attempts")]
pub struct RetriesExhausted<E, const N: usize>
where
    E: Debug,
{
    #[source]
    last: E,
}

/// A default type parameter, shown with Debug only.
#[derive(Error, Debug)]
pub enum TryFromIntError<T = i64>
where
    T: Copy,
{
    #[error("{0:?} is out of range")]
    OutOfRange(T),
    #[error("{value:?} is negative")]
    Negative { value: T },
}

/// A transparent wrapper over any error, convertible from it.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Boxed<E: StdError>(#[from] E);

/// An optional generic source, and a generic field shown in hex.
#[derive(Error, Debug)]
pub enum Encoding<E, C> {
    #[error("invalid byte {byte:#04x} at {at}")]
    InvalidByte { byte: C, at: usize },
    #[error("codec failed")]
    Codec(#[source] Option<E>),
}

/// A storage library's error, generic over the backend's error type.
#[derive(Error, Debug)]
pub enum StorageError<E> {
    #[error(transparent)]
    Backend(E),
    #[error("key {0:?} not found")]
    NotFound(Vec<u8>),
    #[error("backend failed while {op}")]
    Op {
        op: &'static str,
        #[source]
        source: Option<Box<E>>,
    },
}

/// Type parameters that only lifetimes and markers use.
#[derive(Error, Debug)]
#[error("stale handle {id} of {}", std::any::type_name::<T>())]
pub struct Stale<'a, T: ?Sized> {
    id: u32,
    marker: std::marker::PhantomData<&'a T>,
}

#[test]
fn channel_and_conversion_errors() {
    let full = TrySendError::Full(String::from("payload"));
    assert_eq!(full.to_string(), "sending on a full channel");
    assert!(full.source().is_none());
    assert_eq!(full.into_inner(), "payload");
    let closed = TrySendError::Disconnected(3);
    assert_eq!(
        (closed, closed.to_string().as_str()),
        (TrySendError::Disconnected(3), "sending on a closed channel")
    );

    let cases = [
        (TryFromIntError::OutOfRange(300), "300 is out of range"),
        (TryFromIntError::Negative { value: -1 }, "-1 is negative"),
    ];
    for (error, expected) in cases {
        assert_eq!(error.to_string(), expected);
    }
    assert_eq!(
        TryFromIntError::<u8>::OutOfRange(1).to_string(),
        "1 is out of range"
    );
}

#[test]
fn generic_sources() {
    let context = Context {
        context: "loading plugins",
        source: not_found("libfoo.so"),
    };
    let nested = Context {
        context: 'x',
        source: context,
    };
    let retries = RetriesExhausted::<_, 3> { last: bad_int() };
    let boxed: Boxed<io::Error> = not_found("socket").into();
    let codec: Encoding<io::Error, u8> = Encoding::Codec(Some(not_found("eof")));
    assert_chains(&[
        (
            &nested,
            &[
                "x: loading plugins: libfoo.so",
                "loading plugins: libfoo.so",
                "libfoo.so",
            ],
        ),
        (
            &retries,
            &["gave up after 3 attempts", "invalid digit found in string"],
        ),
        (&boxed, &["socket"]),
        (
            &Boxed(RetriesExhausted::<_, 2> { last: bad_int() }),
            &["gave up after 2 attempts", "invalid digit found in string"],
        ),
        (&codec, &["codec failed", "eof"]),
        (&Encoding::<io::Error, u8>::Codec(None), &["codec failed"]),
        (
            &StorageError::Backend(bad_int()),
            &["invalid digit found in string"],
        ),
        (
            &StorageError::<io::Error>::NotFound(b"k".to_vec()),
            &["key [107] not found"],
        ),
        (
            &StorageError::Op {
                op: "flushing",
                source: Some(Box::new(not_found("wal"))),
            },
            &["backend failed while flushing", "wal"],
        ),
        (
            &StorageError::<io::Error>::Op {
                op: "syncing",
                source: None,
            },
            &["backend failed while syncing"],
        ),
        (
            &Encoding::<io::Error, u16>::InvalidByte { byte: 0xfe, at: 2 },
            &["invalid byte 0xfe at 2"],
        ),
    ]);
    let stale = Stale::<str> {
        id: 4,
        marker: std::marker::PhantomData,
    };
    assert_eq!(stale.to_string(), "stale handle 4 of str");
}

// ---- errors written by macro_rules! --------------------------------------------------------------
//
// The compiler hands `$msg:literal`, `$msg:expr`, `$t:ty` and `$vis:vis` to the
// derive inside invisible groups; `$name:ident` arrives as a plain identifier.

/// A unit error with a literal message, as crates declare many small ones.
macro_rules! simple_error {
    ($(#[$meta:meta])* $vis:vis struct $name:ident($msg:literal);) => {
        $(#[$meta])*
        #[derive(Error, Debug, Clone, Copy, PartialEq, Eq)]
        #[error($msg)]
        $vis struct $name;
    };
}

simple_error! {
    /// The operation was interrupted.
    pub struct Interrupted("operation interrupted");
}
simple_error! {
    struct WouldBlock("operation would block");
}

/// A wrapper around one source type, with the message given as an expression.
macro_rules! wrapper_error {
    ($name:ident, $inner:ty, $msg:expr) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        pub struct $name(#[from] pub $inner);
    };
}

wrapper_error!(ReadFailed, io::Error, "read failed: {0}");
wrapper_error!(BadNumber, std::num::ParseIntError, "bad number");

/// A whole enum from a table: a variant per status, each message a literal.
macro_rules! status_errors {
    ($(#[$meta:meta])* $vis:vis enum $enum:ident { $($variant:ident = $code:literal, $text:literal;)* }) => {
        $(#[$meta])*
        #[derive(Error, Debug, Clone, Copy, PartialEq, Eq)]
        $vis enum $enum {
            $( #[error($text)] $variant, )*
        }

        impl $enum {
            pub fn code(self) -> u16 {
                match self {
                    $( Self::$variant => $code, )*
                }
            }
        }
    };
}

status_errors! {
    /// Client errors of an HTTP library.
    pub enum ClientStatus {
        NotFound = 404, "not found";
        Gone = 410, "gone";
        Teapot = 418, "I'm a teapot";
    }
}

/// Fields, their types and visibility from fragments; the message names a field.
macro_rules! path_error {
    ($vis:vis $name:ident { $field:ident: $t:ty }, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        $vis struct $name {
            $vis $field: $t,
            #[source]
            $vis source: io::Error,
        }
    };
}

path_error!(pub CreateDir { path: PathBuf }, "cannot create directory {path}");
path_error!(RemoveFile { path: PathBuf }, "cannot remove {path:?}");

/// Messages with arguments that are themselves fragments.
macro_rules! args_error {
    ($name:ident($t:ty), $fmt:literal, $($arg:expr),+) => {
        #[derive(Error, Debug)]
        #[error($fmt, $($arg),+)]
        pub struct $name(pub $t);
    };
}

args_error!(Limit(usize), "limit {} exceeded by {}", "quota", 3);

/// An enum of sources with a generic parameter named in the invocation.
macro_rules! source_enum {
    ($name:ident<$T:ident> { $($variant:ident($t:ty)),* $(,)? }) => {
        #[derive(Error, Debug)]
        pub enum $name<$T: StdError + 'static> {
            $( #[error(transparent)] $variant(#[from] $t), )*
            #[error("generic failure")]
            Generic(#[source] $T),
        }
    };
}

source_enum!(Failure<E> { Io(io::Error), Parse(std::num::ParseIntError) });

/// A macro as a crate exports it: paths of the defining crate through `$crate`,
/// in a field type and in a message argument.
macro_rules! crate_error {
    ($name:ident) => {
        #[derive(Error, Debug)]
        pub enum $name {
            #[error("value {}", $crate::describe_value(.0))]
            Value(u8),
            #[error("number")]
            Number(#[from] $crate::BadNumber),
        }
    };
}

pub fn describe_value(value: &u8) -> String {
    format!("<{value:#04x}>")
}

crate_error!(CrateError);

fn read(fail: bool) -> Result<(), ReadFailed> {
    if fail {
        Err(not_found("pipe"))?;
    }
    Ok(())
}

#[test]
fn macro_generated_errors() {
    assert_eq!(Interrupted.to_string(), "operation interrupted");
    assert_eq!(WouldBlock.to_string(), "operation would block");
    assert_eq!(Interrupted, Interrupted);

    let statuses = [
        (ClientStatus::NotFound, 404, "not found"),
        (ClientStatus::Gone, 410, "gone"),
        (ClientStatus::Teapot, 418, "I'm a teapot"),
    ];
    for (status, code, text) in statuses {
        assert_eq!((status.code(), status.to_string().as_str()), (code, text));
    }

    let bad: BadNumber = bad_int().into();
    let created = CreateDir {
        path: "/tmp/x".into(),
        source: not_found("parent missing"),
    };
    let removed = RemoveFile {
        path: "a b".into(),
        source: not_found("busy"),
    };
    let failure: Failure<BadNumber> = Failure::Generic(BadNumber(bad_int()));
    assert_chains(&[
        (&read(true).unwrap_err(), &["read failed: pipe", "pipe"]),
        (&bad, &["bad number", "invalid digit found in string"]),
        (
            &created,
            &["cannot create directory /tmp/x", "parent missing"],
        ),
        (&removed, &["cannot remove \"a b\"", "busy"]),
        (&Limit(3), &["limit quota exceeded by 3"]),
        (&Failure::<BadNumber>::from(not_found("fd")), &["fd"]),
        (
            &Failure::<BadNumber>::from(bad_int()),
            &["invalid digit found in string"],
        ),
        (
            &failure,
            &[
                "generic failure",
                "bad number",
                "invalid digit found in string",
            ],
        ),
        (&CrateError::Value(10), &["value <0x0a>"]),
        (
            &CrateError::from(BadNumber(bad_int())),
            &["number", "bad number", "invalid digit found in string"],
        ),
    ]);
    assert!(read(false).is_ok());
    assert_eq!(Limit(9).0, 9);
}

// ---- backtraces (stable: no `provide`, but `From` still captures one) -------------------------------

#[derive(Error, Debug)]
#[error("internal error: {message}")]
pub struct Internal {
    message: String,
    backtrace: Backtrace,
}

#[derive(Error, Debug)]
pub enum StoreError {
    #[error("cannot open the store")]
    Open {
        #[from]
        source: io::Error,
        backtrace: Backtrace,
    },
    #[error("bad key")]
    Key(#[from] ParseIntError, #[backtrace] Option<Backtrace>),
    #[error("record {id} is corrupt")]
    Corrupt {
        id: u64,
        backtrace: std::backtrace::Backtrace,
    },
}

/// A struct whose `From` fills a backtrace field that is named differently.
#[derive(Error, Debug)]
#[error("query failed")]
pub struct QueryError {
    #[from]
    cause: std::fmt::Error,
    trace: Backtrace,
}

fn captured(status: BacktraceStatus) -> bool {
    // A backtrace is captured, or capture is off in this environment.
    matches!(
        status,
        BacktraceStatus::Captured | BacktraceStatus::Disabled
    )
}

fn open_store() -> Result<(), StoreError> {
    Err(not_found("store.db"))?
}

#[test]
fn from_captures_a_backtrace() {
    let open = open_store().unwrap_err();
    let key = StoreError::from(bad_int());
    let query = QueryError::from(std::fmt::Error);
    match (&open, &key) {
        (StoreError::Open { backtrace, .. }, StoreError::Key(_, Some(key_trace))) => {
            assert!(captured(backtrace.status()));
            assert!(captured(key_trace.status()));
        }
        other => panic!("{other:?}"),
    }
    assert!(captured(query.trace.status()));
    let internal = Internal {
        message: "unreachable state".into(),
        backtrace: Backtrace::disabled(),
    };
    let corrupt = StoreError::Corrupt {
        id: 7,
        backtrace: Backtrace::disabled(),
    };
    assert_chains(&[
        (&open, &["cannot open the store", "store.db"]),
        (&key, &["bad key", "invalid digit found in string"]),
        (&corrupt, &["record 7 is corrupt"]),
        (
            &query,
            &[
                "query failed",
                "an error occurred when formatting an argument",
            ],
        ),
        (&internal, &["internal error: unreachable state"]),
    ]);
}

// ---- attributes of other kinds around the helpers -----------------------------------------------

/// Errno values, as a C library binding declares them.
#[derive(Error, Debug, Clone, Copy, PartialEq, Eq)]
#[repr(i32)]
#[allow(clippy::upper_case_acronyms, non_camel_case_types)]
pub enum Errno {
    /// Operation not permitted.
    #[error("operation not permitted")]
    EPERM = 1,
    #[error("no such file or directory")]
    ENOENT = 2,
    #[error("interrupted system call")]
    EINTR = 4,
    #[error("resource temporarily unavailable")]
    EAGAIN = 11,
    #[error("unknown errno")]
    E_UNKNOWN = -1,
}

/// Variants and fields that are deprecated; the generated code must not warn.
#[derive(Error, Debug)]
pub enum Legacy {
    #[deprecated(note = "use `Modern`")]
    #[error("legacy failure {0}")]
    Old(u8),
    #[error("modern failure {code}")]
    Modern {
        #[deprecated]
        code: u16,
    },
    #[deprecated]
    #[error("legacy source")]
    OldSource(#[from] io::Error),
}

/// An OS error code shown in hex and decimal, with a lint allowance on the struct.
#[derive(Error, Debug)]
#[allow(missing_docs)]
#[error("os error {0} ({0:#x})")]
pub struct OsError(pub i32);

#[derive(Error, Debug)]
#[non_exhaustive]
pub enum Exhaustive {
    #[non_exhaustive]
    #[error("struct variant {kind}")]
    Struct {
        /// Which kind it was.
        kind: &'static str,
    },
    #[non_exhaustive]
    #[error("tuple variant {0}")]
    Tuple(u8),
    #[non_exhaustive]
    #[error("unit variant")]
    Unit,
}

/// A `no_std`-friendly crate derives only where `std` is on, so the derive and its
/// messages sit behind `cfg_attr` (here with a condition that holds).
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
#[cfg_attr(all(), derive(Error))]
pub enum DecodeError {
    #[cfg_attr(all(), error("invalid length {0}"))]
    InvalidLength(usize),
    #[cfg_attr(all(), error("invalid byte {byte:#04x} at offset {offset}"))]
    InvalidByte { offset: usize, byte: u8 },
    #[cfg_attr(any(), error("never used"))]
    #[cfg_attr(all(), error("invalid padding"))]
    InvalidPadding,
}

/// A struct that callers cannot build with a literal.
#[derive(Error, Debug)]
#[non_exhaustive]
#[error("{what} limit reached")]
pub struct LimitReached {
    pub what: &'static str,
}

#[test]
#[allow(deprecated)]
fn attributes_around_helpers() {
    let errnos = [
        (Errno::EPERM, 1, "operation not permitted"),
        (Errno::ENOENT, 2, "no such file or directory"),
        (Errno::EINTR, 4, "interrupted system call"),
        (Errno::EAGAIN, 11, "resource temporarily unavailable"),
        (Errno::E_UNKNOWN, -1, "unknown errno"),
    ];
    for (errno, code, text) in errnos {
        assert_eq!((errno as i32, errno.to_string().as_str()), (code, text));
    }
    assert_chains(&[
        (&Legacy::Old(1), &["legacy failure 1"]),
        (&Legacy::Modern { code: 2 }, &["modern failure 2"]),
        (&Legacy::from(not_found("x")), &["legacy source", "x"]),
        (&OsError(13), &["os error 13 (0xd)"]),
        (&Exhaustive::Struct { kind: "a" }, &["struct variant a"]),
        (&Exhaustive::Tuple(2), &["tuple variant 2"]),
        (&Exhaustive::Unit, &["unit variant"]),
        (&LimitReached { what: "rate" }, &["rate limit reached"]),
        (&DecodeError::InvalidLength(3), &["invalid length 3"]),
        (
            &DecodeError::InvalidByte {
                offset: 2,
                byte: b'!',
            },
            &["invalid byte 0x21 at offset 2"],
        ),
        (&DecodeError::InvalidPadding, &["invalid padding"]),
    ]);
}

// ---- enum-level messages and enum-level transparency ----------------------------------------------

/// One message for every variant, each variant using its own fields.
#[derive(Error, Debug)]
#[error("invalid {} value", self.kind())]
pub enum InvalidValue {
    Integer(i64),
    Float { value: f64 },
    Empty,
}

impl InvalidValue {
    fn kind(&self) -> &'static str {
        match self {
            InvalidValue::Integer(_) => "integer",
            InvalidValue::Float { .. } => "float",
            InvalidValue::Empty => "empty",
        }
    }
}

/// An enum-level format that names a field every variant has, with an override.
#[derive(Error, Debug)]
#[error("request {id} failed")]
pub enum RequestError {
    Timeout {
        id: u32,
    },
    Refused {
        id: u32,
        port: u16,
    },
    #[error("request {id} was cancelled by {by}")]
    Cancelled {
        id: u32,
        by: String,
    },
}

/// Every variant forwards to its inner error unless it has its own message.
#[derive(Error, Debug)]
#[error(transparent)]
pub enum AnyError {
    Io(#[from] io::Error),
    Int(#[from] ParseIntError),
    Float(#[from] ParseFloatError),
    Boxed(#[from] Box<dyn StdError + Send + Sync + 'static>),
    #[error("custom: {0}")]
    Custom(String),
}

fn sum(values: &[&str]) -> Result<f64, AnyError> {
    let mut total = 0.0;
    for value in values {
        total += match value.strip_suffix('i') {
            Some(int) => int.parse::<i64>()? as f64,
            None => value.parse::<f64>()?,
        };
    }
    Ok(total)
}

#[test]
fn enum_level_messages() {
    let values = [
        (InvalidValue::Integer(-1), "invalid integer value"),
        (
            InvalidValue::Float { value: f64::NAN },
            "invalid float value",
        ),
        (InvalidValue::Empty, "invalid empty value"),
    ];
    for (error, expected) in &values {
        assert_eq!(error.to_string(), *expected);
    }
    if let InvalidValue::Integer(value) = &values[0].0 {
        assert_eq!(*value, -1);
    }
    if let InvalidValue::Float { value } = &values[1].0 {
        assert!(value.is_nan());
    }
    let requests = [
        (RequestError::Timeout { id: 1 }, "request 1 failed"),
        (
            RequestError::Refused { id: 2, port: 443 },
            "request 2 failed",
        ),
        (
            RequestError::Cancelled {
                id: 3,
                by: "user".into(),
            },
            "request 3 was cancelled by user",
        ),
    ];
    for (error, expected) in &requests {
        assert_eq!(error.to_string(), *expected);
    }
    if let RequestError::Refused { port, .. } = requests[1].0 {
        assert_eq!(port, 443);
    }
}

#[test]
fn enum_level_transparent() {
    assert_eq!(sum(&["1.5", "2i"]).unwrap(), 3.5);
    assert_chains(&[
        (
            &sum(&["xi"]).unwrap_err(),
            &["invalid digit found in string"],
        ),
        (&sum(&["x"]).unwrap_err(), &["invalid float literal"]),
        (
            &AnyError::from(not_found("nothing here")),
            &["nothing here"],
        ),
        // Transparent over a box: the boxed error's message and its own sources.
        (
            &AnyError::from(
                Box::new(AnyError::Custom("inner".into())) as Box<dyn StdError + Send + Sync>
            ),
            &["custom: inner"],
        ),
        (&AnyError::Custom("c".into()), &["custom: c"]),
    ]);
}

// ---- opaque errors, shared sources and sources found by their name --------------------------------

/// The opaque pattern: a public struct over a private representation, forwarding
/// both the message and the source.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct OpaqueError {
    #[from]
    repr: Repr,
}

#[derive(Error, Debug)]
enum Repr {
    #[error("the lock is poisoned")]
    Poisoned,
    #[error("cannot spawn worker {index}")]
    Spawn { index: usize, source: io::Error },
}

impl OpaqueError {
    pub fn is_poisoned(&self) -> bool {
        matches!(self.repr, Repr::Poisoned)
    }
}

/// A dynamic error report in the style of application error crates: it is no
/// `Error` itself, but dereferences to one.
pub struct Report(Box<dyn StdError + Send + Sync + 'static>);

impl Report {
    pub fn msg(message: &'static str) -> Self {
        Report(message.into())
    }
}

impl std::ops::Deref for Report {
    type Target = dyn StdError + Send + Sync + 'static;
    fn deref(&self) -> &Self::Target {
        &*self.0
    }
}

impl Debug for Report {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "Report({:?})", self.0.to_string())
    }
}

impl Display for Report {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        Display::fmt(&self.0, f)
    }
}

/// An application's error: library errors by variant, anything else as a report.
#[derive(Error, Debug)]
pub enum AppFailure {
    #[error("cannot load the settings")]
    Settings(#[source] Report),
    #[error(transparent)]
    Other(#[from] Report),
}

/// Cloneable errors share their sources.
#[derive(Error, Debug, Clone)]
pub enum SharedError {
    #[error("fetch failed")]
    Fetch(#[from] std::sync::Arc<io::Error>),
    #[error("plugin {name} failed")]
    Plugin {
        name: std::rc::Rc<str>,
        #[source]
        cause: std::sync::Arc<dyn StdError + Send + Sync>,
    },
}

/// Sources picked by the field name `source`, without an attribute.
#[derive(Error, Debug)]
pub enum NamedSource {
    #[error("cannot bind {addr}")]
    Bind {
        addr: std::net::SocketAddr,
        source: io::Error,
    },
    #[error("handshake failed")]
    Handshake { source: Option<io::Error> },
    #[error("callback failed: {0}")]
    Callback(String, #[source] Box<dyn StdError + 'static>),
}

/// A parse error that borrows its input and owns its cause.
#[derive(Error, Debug)]
#[error("cannot parse {input:?} as a port (byte {})", .input.len())]
pub struct PortError<'a> {
    input: &'a str,
    #[source]
    cause: ParseIntError,
}

/// A generic source bounded by `'static` where it is declared.
#[derive(Error, Debug)]
#[error("task {id} panicked")]
pub struct TaskError<T: StdError + 'static> {
    id: u64,
    #[source]
    inner: T,
}

/// Arguments that call associated functions of the error type itself.
#[derive(Error, Debug)]
#[error("{} ({code})", Self::describe(.code))]
pub struct Status {
    code: u16,
}

impl Status {
    fn describe(code: &u16) -> &'static str {
        match code {
            404 => "Not Found",
            _ => "Unknown",
        }
    }
}

#[test]
fn opaque_shared_and_named_sources() {
    let spawn = OpaqueError::from(Repr::Spawn {
        index: 2,
        source: not_found("too many threads"),
    });
    assert!(!spawn.is_poisoned());
    assert!(OpaqueError::from(Repr::Poisoned).is_poisoned());
    let shared = SharedError::from(std::sync::Arc::new(not_found("http 500")));
    let plugin = SharedError::Plugin {
        name: "git".into(),
        cause: std::sync::Arc::new(not_found("exit 128")),
    };
    let bind = NamedSource::Bind {
        addr: ([127, 0, 0, 1], 80).into(),
        source: not_found("in use"),
    };
    let callback = NamedSource::Callback("on_close".into(), Box::new(bad_int()));
    let port = PortError {
        input: "80a",
        cause: "80a".parse::<u16>().unwrap_err(),
    };
    assert_chains(&[
        (&spawn, &["cannot spawn worker 2", "too many threads"]),
        (
            &OpaqueError::from(Repr::Poisoned),
            &["the lock is poisoned"],
        ),
        (&shared.clone(), &["fetch failed", "http 500"]),
        (&plugin.clone(), &["plugin git failed", "exit 128"]),
        (&bind, &["cannot bind 127.0.0.1:80", "in use"]),
        (
            &NamedSource::Handshake {
                source: Some(not_found("reset")),
            },
            &["handshake failed", "reset"],
        ),
        (
            &NamedSource::Handshake { source: None },
            &["handshake failed"],
        ),
        (
            &callback,
            &["callback failed: on_close", "invalid digit found in string"],
        ),
        (
            &port,
            &[
                "cannot parse \"80a\" as a port (byte 3)",
                "invalid digit found in string",
            ],
        ),
        (
            &TaskError {
                id: 9,
                inner: not_found("oom"),
            },
            &["task 9 panicked", "oom"],
        ),
        (&Status { code: 404 }, &["Not Found (404)"]),
        (&Status { code: 599 }, &["Unknown (599)"]),
        (
            &AppFailure::Settings(Report::msg("no home directory")),
            &["cannot load the settings", "no home directory"],
        ),
        (
            &AppFailure::from(Report::msg("disk quota exceeded")),
            &["disk quota exceeded"],
        ),
    ]);
}

// ---- errors declared inside functions and blocks ---------------------------------------------------

/// A helper that returns a boxed error of a type only it knows.
fn validate_name(name: &str) -> Result<&str, Box<dyn StdError + Send + Sync>> {
    #[derive(Error, Debug)]
    #[error("invalid name {0:?}: {1}")]
    struct InvalidName(String, &'static str);

    match name.chars().next() {
        None => Err(InvalidName(name.into(), "empty").into()),
        Some(c) if c.is_ascii_digit() => {
            Err(InvalidName(name.into(), "starts with a digit").into())
        }
        Some(_) => Ok(name),
    }
}

#[test]
fn errors_declared_in_function_bodies() {
    #[derive(Error, Debug)]
    enum LocalError {
        #[error("step {0} failed")]
        Step(u8),
        #[error(transparent)]
        Io(#[from] io::Error),
    }

    fn step(n: u8) -> Result<(), LocalError> {
        match n {
            0 => Err(not_found("first"))?,
            1 => Err(LocalError::Step(n)),
            _ => Ok(()),
        }
    }

    #[derive(Error, Debug)]
    #[error("{} steps failed: {}", .0.len(), .0.iter().map(ToString::to_string).collect::<Vec<_>>().join(", "))]
    struct Many(Vec<LocalError>);

    let failures: Vec<LocalError> = (0..3).filter_map(|n| step(n).err()).collect();
    let many = Many(failures);
    assert_eq!(many.to_string(), "2 steps failed: first, step 1 failed");
    assert_eq!(chain(&many.0[0]), ["first"]);

    assert_eq!(validate_name("ok").unwrap(), "ok");
    assert_eq!(
        validate_name("").unwrap_err().to_string(),
        "invalid name \"\": empty"
    );
    assert_eq!(
        validate_name("1x").unwrap_err().to_string(),
        "invalid name \"1x\": starts with a digit"
    );
}

// ---- callers: boxing, wrapping in io::Error, downcasting ----------------------------------------

fn application() -> Result<u16, Box<dyn StdError + Send + Sync>> {
    let port = load("8080")?;
    parse_major("1")?;
    status(port / 40)?;
    Err(ArgError::MissingValue {
        arg: "--host".into(),
    })?
}

#[test]
fn derived_errors_box_wrap_and_downcast() {
    let boxed = application().unwrap_err();
    match boxed.downcast_ref::<ArgError>() {
        Some(ArgError::MissingValue { arg }) => assert_eq!(arg, "--host"),
        other => panic!("{other:?}"),
    }

    let wrapped = io::Error::other(ZipError::from(not_found("central directory")));
    assert_eq!(wrapped.to_string(), "i/o error");
    // io::Error hands out the wrapped error's own source.
    assert_eq!(chain(&wrapped), ["i/o error", "central directory"]);
    let inner = wrapped.get_ref().and_then(|e| e.downcast_ref::<ZipError>());
    assert!(matches!(inner, Some(ZipError::Io(_))));

    let dynamic: &(dyn StdError + 'static) =
        &AppError::from(ArgError::UnknownArgument("-x".into()));
    let source = dynamic.source().and_then(|s| s.downcast_ref::<ArgError>());
    assert!(matches!(source, Some(ArgError::UnknownArgument(a)) if a == "-x"));
}
