// Words that are keywords from the 2018 edition on are names in 2015 code: fields,
// variants, generic parameters, shorthand placeholders, dotted arguments and
// explicit argument names. `dyn` followed by a bound still opens a trait object.
#[derive(Error, Debug)]
#[error("{async} {await:?} {gen}", try = .try + 1)]
struct Words {
    #[source]
    async: Option<Inner>,
    await: String,
    try: u16,
    gen: u8,
    dyn: Box<dyn Error + Send>,
    #[backtrace]
    union: Backtrace,
}

#[derive(Error, Debug)]
enum try<async: dyn::Tr> {
    #[error("async {async}")]
    async { async: async },
    #[error("{}", .0.dyn)]
    await(#[from] Inner),
    #[error(transparent)]
    dyn { try: Inner },
}
