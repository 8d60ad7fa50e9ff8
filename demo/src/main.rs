// A small command-line style program whose errors are derived: it runs a few
// "commands" (as if typed on a command line), and prints each failure's message
// and its chain of sources.
//
//   scripts/demo                    messages and source chains
//   RUST_BACKTRACE=1 scripts/demo   ... and the backtrace captured by a `From`

// std::backtrace::Backtrace is Rust 1.65, two releases past the crates' 1.63: the
// backtrace in this demo needs the newer toolchain.
#![allow(clippy::incompatible_msrv)]

use std::backtrace::{Backtrace, BacktraceStatus};
use std::error::Error as StdError;
use std::fmt;
use std::io;
use std::num::ParseIntError;
use std::path::PathBuf;

use faultry::Error;

/// Reading a file failed: the path in the message, the I/O error as the source.
#[derive(Error, Debug)]
#[error("cannot read {path}")]
pub struct ReadError {
    path: PathBuf,
    source: io::Error,
}

/// A setting that does not parse. `#[from]` lets `?` convert a ParseIntError,
/// and the conversion captures a backtrace into the second field.
#[derive(Error, Debug)]
#[error("invalid number")]
pub struct NumberError {
    #[from]
    source: ParseIntError,
    backtrace: Backtrace,
}

/// A value outside what a setting allows, generic over the value. The message
/// uses `{value:?}`, so any `T: Debug` makes this an error type: no bounds are
/// written here.
#[derive(Error, Debug)]
#[error("{name} must be between {min:?} and {max:?}, not {value:?}")]
pub struct OutOfRange<T> {
    name: &'static str,
    value: T,
    min: T,
    max: T,
}

/// A wrapper that adds nothing to the message: Display and source() are those
/// of the inner error.
#[derive(Error, Debug)]
#[error(transparent)]
pub struct Opaque(Box<dyn StdError + Send + Sync>);

#[derive(Error, Debug)]
pub enum CommandError {
    #[error("loading the configuration failed")]
    Load(#[from] ReadError),
    #[error("bad port {text:?}")]
    Port {
        text: String,
        #[source]
        cause: NumberError,
    },
    #[error(transparent)]
    Range(#[from] OutOfRange<u16>),
    #[error("unknown command {0:?}")]
    Unknown(String),
    #[error(transparent)]
    Other(#[from] Opaque),
}

fn read(path: &str) -> Result<String, ReadError> {
    std::fs::read_to_string(path).map_err(|source| ReadError { path: path.into(), source })
}

fn number(text: &str) -> Result<u16, NumberError> {
    Ok(text.trim().parse::<u16>()?)
}

fn port(text: &str) -> Result<u16, CommandError> {
    let value = number(text).map_err(|cause| CommandError::Port { text: text.into(), cause })?;
    if value < 1024 {
        return Err(OutOfRange { name: "port", value, min: 1024, max: u16::MAX }.into());
    }
    Ok(value)
}

fn run(command: &str, argument: &str) -> Result<String, CommandError> {
    match command {
        "load" => Ok(format!("{} bytes", read(argument)?.len())),
        "port" => Ok(format!("port {}", port(argument)?)),
        "plugin" => Err(Opaque(format!("plugin {argument:?} is not installed").into()).into()),
        _ => Err(CommandError::Unknown(command.into())),
    }
}

/// The error's message, then each source below it, indented.
fn report(error: &dyn StdError) -> String {
    let mut out = String::new();
    let mut next = Some(error);
    let mut depth = 0;
    while let Some(e) = next {
        out += &format!("{:indent$}{e}\n", "", indent = 2 + 2 * depth);
        next = e.source();
        depth += 1;
    }
    out
}

/// The backtrace a `From` conversion captured on the way, when capturing is on
/// (RUST_BACKTRACE=1).
fn captured(error: &CommandError) -> Option<&Backtrace> {
    match error {
        CommandError::Port { cause, .. } if cause.backtrace.status() == BacktraceStatus::Captured => {
            Some(&cause.backtrace)
        }
        _ => None,
    }
}

/// The frames of this program in a backtrace, each with its source line.
fn own_frames(backtrace: &Backtrace) -> String {
    let text = backtrace.to_string();
    let mut out = String::new();
    let mut lines = text.lines();
    while let Some(frame) = lines.next() {
        let at = lines.clone().next().filter(|l| l.trim_start().starts_with("at "));
        if at.is_some() {
            lines.next();
        }
        if frame.contains("demo::") {
            let name = frame.split_once(": ").map_or(frame, |(_, name)| name);
            let at = at.map_or("", str::trim);
            out += &format!("    {name} {at}\n");
        }
    }
    out
}

struct Command(&'static str, &'static str);

impl fmt::Display for Command {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "$ demo {} {}", self.0, self.1)
    }
}

fn main() {
    let commands = [
        Command("port", "8080"),
        Command("load", "/nonexistent/demo.conf"),
        Command("port", "80x"),
        Command("port", "80"),
        Command("plugin", "colours"),
        Command("frobnicate", "now"),
    ];
    for command in &commands {
        println!("{command}");
        match run(command.0, command.1) {
            Ok(done) => println!("  ok: {done}"),
            Err(error) => {
                print!("{}", report(&error));
                if let Some(backtrace) = captured(&error) {
                    println!("  captured at:");
                    print!("{}", own_frames(backtrace));
                }
            }
        }
    }
}
