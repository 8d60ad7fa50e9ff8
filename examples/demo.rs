// What the derive gives an error type: a Display message, a source chain and a
// From conversion for `?`.

use faultry::Error;
use std::path::PathBuf;

#[derive(Error, Debug)]
#[error("cannot load {path}")]
struct LoadError {
    path: PathBuf,
    #[source]
    cause: std::io::Error,
}

#[derive(Error, Debug)]
enum AppError {
    #[error(transparent)]
    Load(#[from] LoadError),
    #[error("bad port {0:?}")]
    Port(String, #[source] std::num::ParseIntError),
}

fn load(path: &str) -> Result<String, LoadError> {
    std::fs::read_to_string(path).map_err(|cause| LoadError {
        path: path.into(),
        cause,
    })
}

fn run() -> Result<u16, AppError> {
    let text = load("/nonexistent/faultry.conf")?;
    text.trim()
        .parse()
        .map_err(|e| AppError::Port(text.clone(), e))
}

fn main() {
    let port = "80x".to_owned();
    let failures = [
        run().unwrap_err(),
        AppError::Port(port.clone(), port.parse::<u16>().unwrap_err()),
    ];
    for failure in &failures {
        // The message, then each source in the chain, indented.
        let mut error: Option<&dyn std::error::Error> = Some(failure);
        let mut depth = 0;
        while let Some(e) = error {
            println!("{:indent$}{e}", "", indent = 2 * depth);
            error = e.source();
            depth += 1;
        }
    }
}
