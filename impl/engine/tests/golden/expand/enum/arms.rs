// One arm per variant in source, provide and fmt.
#[derive(Error, Debug)]
enum Arms {
    // transparent tuple variant: `{ 0 : transparent }` and `( _0 )`
    #[error(transparent)]
    Forward(Inner),
    // a source by name, with an as_display placeholder
    #[error("read {path}")]
    Read { path: String, source: Inner },
    // an optional source by attribute
    #[error("maybe {0:?}")]
    Maybe(#[source] Option<Inner>, u8),
    // no fields
    #[error("unit")]
    Unit,
    // from beside a backtrace by type: provide arm (ii), From with capture
    #[error("converted")]
    Converted(#[from] Inner, Backtrace),
}

// The provide arms (i) to (iv).
#[derive(Error, Debug)]
enum Provide {
    #[error("i")]
    NoBacktrace(#[source] Inner),
    #[error("ii")]
    ByType { source: Option<Inner>, backtrace: Backtrace },
    #[error("iii")]
    SourceIsBacktrace(#[source] #[backtrace] Inner),
    #[error("iv")]
    Marked {
        source: Inner,
        #[backtrace]
        trace: Backtrace,
    },
    #[error("iv")]
    Alone(Backtrace),
}
