// The runtime traits called exactly as derived code calls them: imported as `_`,
// then by method syntax on a field place (`self.0`), on a pattern binding (a
// reference to the field), or on the reference that `.as_ref()?` gives. These
// impls are written by hand so that method resolution is checked for every
// receiver the derive can produce, whatever the derive itself does.

use std::error::Error;
use std::fmt::{self, Display};
use std::io;
use std::path::{Path, PathBuf};

#[derive(Debug)]
struct Leaf(&'static str);

impl Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

impl Error for Leaf {}

/// A source field of every kind the derive accepts.
#[derive(Debug)]
enum Sources<S> {
    Sized(io::Error),
    Generic(S),
    Boxed(Box<dyn Error>),
    BoxedSend(Box<dyn Error + Send>),
    BoxedSync(Box<dyn Error + Sync>),
    BoxedSendSync(Box<dyn Error + Send + Sync>),
    Optional(Option<Leaf>),
}

impl<S: Display> Display for Sources<S> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("sources")
    }
}

// Pattern bindings, as in an enum's generated `source`.
impl<S> Error for Sources<S>
where
    S: Error + 'static,
    Self: fmt::Debug + Display,
{
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use faultry::__private::AsDynError as _;
        match self {
            Sources::Sized(source) => Some(source.as_dyn_error()),
            Sources::Generic(source) => Some(source.as_dyn_error()),
            Sources::Boxed(source) => Some(source.as_dyn_error()),
            Sources::BoxedSend(source) => Some(source.as_dyn_error()),
            Sources::BoxedSync(source) => Some(source.as_dyn_error()),
            Sources::BoxedSendSync(source) => Some(source.as_dyn_error()),
            Sources::Optional(source) => Some(source.as_ref()?.as_dyn_error()),
        }
    }
}

/// Field places, as in a struct's generated `source`.
#[derive(Debug)]
struct Places<S> {
    generic: S,
    boxed: Box<dyn Error + Send + Sync>,
    optional: Option<Box<dyn Error + Send + Sync>>,
    pick: u8,
}

impl<S> Display for Places<S> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("places")
    }
}

impl<S: Error + 'static> Error for Places<S> {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use faultry::__private::AsDynError as _;
        match self.pick {
            0 => Some(self.generic.as_dyn_error()),
            1 => Some(self.boxed.as_dyn_error()),
            _ => Some(self.optional.as_ref()?.as_dyn_error()),
        }
    }
}

/// A transparent wrapper, whose field type is bounded by `Error` alone.
#[derive(Debug)]
struct Transparent<T>(T);

impl<T: Display> Display for Transparent<T> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        self.0.fmt(f)
    }
}

impl<T: Error> Error for Transparent<T> {
    fn source(&self) -> Option<&(dyn Error + 'static)> {
        use faultry::__private::AsDynError as _;
        std::error::Error::source(self.0.as_dyn_error())
    }
}

fn source_text(error: &dyn Error) -> Option<String> {
    error.source().map(|source| source.to_string())
}

#[test]
fn as_dyn_error_reaches_every_source_kind() {
    let io = || io::Error::new(io::ErrorKind::Other, "io");
    let cases: Vec<(Box<dyn Error>, Option<&str>)> = vec![
        (Box::new(Sources::<Leaf>::Sized(io())), Some("io")),
        (Box::new(Sources::Generic(Leaf("generic"))), Some("generic")),
        (
            Box::new(Sources::<Leaf>::Boxed(Box::new(Leaf("boxed")))),
            Some("boxed"),
        ),
        (
            Box::new(Sources::<Leaf>::BoxedSend(Box::new(Leaf("send")))),
            Some("send"),
        ),
        (
            Box::new(Sources::<Leaf>::BoxedSync(Box::new(Leaf("sync")))),
            Some("sync"),
        ),
        (
            Box::new(Sources::<Leaf>::BoxedSendSync(Box::new(Leaf("send sync")))),
            Some("send sync"),
        ),
        (
            Box::new(Sources::<Leaf>::Optional(Some(Leaf("some")))),
            Some("some"),
        ),
        (Box::new(Sources::<Leaf>::Optional(None)), None),
    ];
    for (error, expected) in cases {
        assert_eq!(source_text(&*error).as_deref(), expected, "{error:?}");
    }

    let places = |pick, optional: Option<Leaf>| Places {
        generic: Leaf("generic"),
        boxed: Box::new(Leaf("boxed")),
        optional: optional.map(|leaf| Box::new(leaf) as Box<dyn Error + Send + Sync>),
        pick,
    };
    assert_eq!(source_text(&places(0, None)).as_deref(), Some("generic"));
    assert_eq!(source_text(&places(1, None)).as_deref(), Some("boxed"));
    assert_eq!(
        source_text(&places(2, Some(Leaf("optional")))).as_deref(),
        Some("optional")
    );
    assert_eq!(source_text(&places(2, None)), None);

    // Transparent: the source of the inner error, not the inner error itself.
    let inner = Sources::Generic(Leaf("deep"));
    assert_eq!(source_text(&Transparent(inner)).as_deref(), Some("deep"));
    assert_eq!(source_text(&Transparent(Leaf("leaf"))), None);
}

/// Fields of the types a `{field}` placeholder meets, bound by a pattern as in a
/// generated `fmt`.
struct Shown<'a, T> {
    path_buf: PathBuf,
    path: &'a Path,
    text: &'a str,
    string: String,
    boxed: Box<dyn Display>,
    generic: T,
}

impl<T: Display> Display for Shown<'_, T> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        use faultry::__private::AsDisplay as _;
        let Self {
            path_buf,
            path,
            text,
            string,
            boxed,
            generic,
        } = self;
        write!(
            f,
            "{path_buf} {path} {text} {string} {boxed} {generic}",
            path_buf = path_buf.as_display(),
            path = path.as_display(),
            text = text.as_display(),
            string = string.as_display(),
            boxed = boxed.as_display(),
            generic = generic.as_display(),
        )
    }
}

#[test]
fn as_display_shows_paths_and_display_fields() {
    let shown = Shown {
        path_buf: PathBuf::from("dir/file.txt"),
        path: Path::new("/etc"),
        text: "text",
        string: "string".to_owned(),
        boxed: Box::new(7u8),
        generic: 'g',
    };
    // Paths print as their `.display()`, not in Debug quotes.
    assert_eq!(shown.to_string(), "dir/file.txt /etc text string 7 g");

    // A `&Path` receiver, as a binding of an unsized last field would be.
    use faultry::__private::AsDisplay as _;
    let path: &Path = Path::new("a/b");
    assert_eq!(path.as_display().to_string(), "a/b");
}
