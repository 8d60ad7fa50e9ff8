use faultry::Error;

// The error impl is bounded by `E: std::error::Error + 'static`; with a String
// as E the bound fails where the type is used as an error.
#[derive(Error, Debug)]
#[error("task failed")]
pub struct TaskError<E> {
    #[source]
    cause: E,
}

fn report(error: &dyn std::error::Error) -> String {
    error.to_string()
}

fn main() {
    let error = TaskError { cause: String::from("timeout") };
    report(&error);
}
