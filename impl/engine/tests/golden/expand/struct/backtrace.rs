// Provide methods: forwarding to the source, then the struct's own backtrace.

// A backtrace by its type beside a source.
#[derive(Error, Debug)]
#[error("both")]
struct Both {
    source: Inner,
    backtrace: std::backtrace::Backtrace,
}

// Optional source and optional backtrace.
#[derive(Error, Debug)]
#[error("optional")]
struct Optional {
    source: Option<Inner>,
    #[backtrace]
    trace: Option<Backtrace>,
}

// The source is the backtrace: forwarding only, no provide_ref.
#[derive(Error, Debug)]
#[error("same")]
struct SourceIsBacktrace {
    #[backtrace]
    source: Inner,
}

// No source: no FaultryProvide import.
#[derive(Error, Debug)]
#[error("alone")]
struct Alone(Backtrace);
