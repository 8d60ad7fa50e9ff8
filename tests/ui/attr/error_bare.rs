use faultry::Error;

#[derive(Error, Debug)]
#[error]
pub struct MissingArgs;

// The item still implements Error and Display, so using it adds no more errors.
fn report(e: &dyn std::error::Error) -> String {
    e.to_string()
}

fn main() {
    let _ = report(&MissingArgs);
    println!("{}", MissingArgs);
}
