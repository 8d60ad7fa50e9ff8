// The runtime traits called exactly as derived code calls them: imported as `_`,
// then by method syntax on a field place (`self.0`), on a pattern binding (a
// reference to the field), or on the reference that `.as_ref()?` gives. These
// impls are written by hand so that method resolution is checked for every
// receiver the derive can produce, whatever the derive itself does.

use std::borrow::Cow;
use std::error::Error;
use std::fmt::{self, Display};
use std::io;
use std::ops::Deref;
use std::path::{Path, PathBuf};
use std::rc::Rc;
use std::sync::Arc;

#[derive(Debug)]
struct Leaf(&'static str);

impl Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(self.0)
    }
}

impl Error for Leaf {}

/// A report in the style of application error crates: no `Error` itself, but a
/// pointer to one (`Deref` only).
#[derive(Debug)]
struct Report(Box<dyn Error + Send + Sync>);

impl Deref for Report {
    type Target = dyn Error + Send + Sync;
    fn deref(&self) -> &Self::Target {
        &*self.0
    }
}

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
    Counted(Rc<dyn Error>),
    Shared(Arc<dyn Error + Send + Sync>),
    Borrowed(&'static (dyn Error + 'static)),
    Reported(Report),
    Nested(Box<Box<dyn Error>>),
    Deep(Shelf),
}

/// Three dereferences away from the error: a newtype around a counted box.
#[derive(Debug)]
struct Shelf(Rc<Box<dyn Error>>);

impl Deref for Shelf {
    type Target = Rc<Box<dyn Error>>;
    fn deref(&self) -> &Self::Target {
        &self.0
    }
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
            Sources::Counted(source) => Some(source.as_dyn_error()),
            Sources::Shared(source) => Some(source.as_dyn_error()),
            Sources::Borrowed(source) => Some(source.as_dyn_error()),
            Sources::Reported(source) => Some(source.as_dyn_error()),
            Sources::Nested(source) => Some(source.as_dyn_error()),
            Sources::Deep(source) => Some(source.as_dyn_error()),
        }
    }
}

/// Field places, as in a struct's generated `source`.
#[derive(Debug)]
struct Places<S> {
    generic: S,
    boxed: Box<dyn Error + Send + Sync>,
    optional: Option<Box<dyn Error + Send + Sync>>,
    counted: Rc<dyn Error>,
    shared: Arc<dyn Error + Send + Sync>,
    borrowed: &'static (dyn Error + 'static),
    reported: Report,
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
            2 => Some(self.counted.as_dyn_error()),
            3 => Some(self.shared.as_dyn_error()),
            4 => Some(self.borrowed.as_dyn_error()),
            5 => Some(self.reported.as_dyn_error()),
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
        (
            Box::new(Sources::<Leaf>::Counted(Rc::new(Leaf("counted")))),
            Some("counted"),
        ),
        (
            Box::new(Sources::<Leaf>::Shared(Arc::new(Leaf("shared")))),
            Some("shared"),
        ),
        (
            Box::new(Sources::<Leaf>::Borrowed(&Leaf("borrowed"))),
            Some("borrowed"),
        ),
        (
            Box::new(Sources::<Leaf>::Reported(Report(Box::new(Leaf("report"))))),
            Some("report"),
        ),
        (
            Box::new(Sources::<Leaf>::Nested(Box::new(Box::new(Leaf("nested"))))),
            Some("nested"),
        ),
        (
            Box::new(Sources::<Leaf>::Deep(Shelf(Rc::new(Box::new(Leaf(
                "deep",
            )))))),
            Some("deep"),
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(source_text(&*error).as_deref(), expected, "{error:?}");
    }

    let places = |pick, optional: Option<Leaf>| Places {
        generic: Leaf("generic"),
        boxed: Box::new(Leaf("boxed")),
        optional: optional.map(|leaf| Box::new(leaf) as Box<dyn Error + Send + Sync>),
        counted: Rc::new(Leaf("counted")),
        shared: Arc::new(Leaf("shared")),
        borrowed: &Leaf("borrowed"),
        reported: Report(Box::new(Leaf("report"))),
        pick,
    };
    let picked = [
        "generic", "boxed", "counted", "shared", "borrowed", "report",
    ];
    for (pick, expected) in picked.iter().enumerate() {
        assert_eq!(
            source_text(&places(pick as u8, None)).as_deref(),
            Some(*expected)
        );
    }
    assert_eq!(
        source_text(&places(6, Some(Leaf("optional")))).as_deref(),
        Some("optional")
    );
    assert_eq!(source_text(&places(6, None)), None);

    // The object handed out is the pointed-to error, not the pointer: it
    // downcasts to the error's own type.
    let counted = Sources::<Leaf>::Counted(Rc::new(Leaf("counted")));
    assert!(counted.source().unwrap().downcast_ref::<Leaf>().is_some());
    let deep = Sources::<Leaf>::Deep(Shelf(Rc::new(Box::new(Leaf("deep")))));
    assert!(deep.source().unwrap().downcast_ref::<Leaf>().is_some());
    // A reference in a field place is looked through. (A pattern binding of it,
    // a reference to the reference, is taken as the reference, which is an error
    // itself: it shows and chains as the error, above, but does not downcast to it.)
    assert!(places(4, None)
        .source()
        .unwrap()
        .downcast_ref::<Leaf>()
        .is_some());
    // Unless the pointer is an error itself: the first type of the chain that is
    // one is the source, as method lookup on the field would take it.
    let shared = Sources::<Leaf>::Shared(Arc::new(Leaf("shared")));
    let source = shared.source().unwrap();
    assert!(source
        .downcast_ref::<Arc<dyn Error + Send + Sync>>()
        .is_some());

    // Transparent: the source of the inner error, not the inner error itself.
    let inner = Sources::Generic(Leaf("deep"));
    assert_eq!(source_text(&Transparent(inner)).as_deref(), Some("deep"));
    assert_eq!(source_text(&Transparent(Leaf("leaf"))), None);
}

/// Fields of the types a `{field}` placeholder meets, bound by a pattern as in a
/// generated `fmt`.
struct Shown<'a, T, U: ?Sized> {
    path_buf: PathBuf,
    path: &'a Path,
    text: &'a str,
    string: String,
    boxed: Box<dyn Display>,
    generic: T,
    boxed_path: Box<Path>,
    cow_path: Cow<'a, Path>,
    counted_path: Rc<Path>,
    wrapped_path: Location,
    unsized_generic: &'a U,
}

/// A newtype that is no `Display` but dereferences to a path.
struct Location(PathBuf);

impl Deref for Location {
    type Target = Path;
    fn deref(&self) -> &Path {
        &self.0
    }
}

impl<T: Display, U: Display + ?Sized> Display for Shown<'_, T, U> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        use faultry::__private::AsDisplay as _;
        let Self {
            path_buf,
            path,
            text,
            string,
            boxed,
            generic,
            boxed_path,
            cow_path,
            counted_path,
            wrapped_path,
            unsized_generic,
        } = self;
        write!(
            f,
            "{path_buf} {path} {text} {string} {boxed} {generic} {boxed_path} {cow_path} \
             {counted_path} {wrapped_path} {unsized_generic}",
            path_buf = path_buf.as_display(),
            path = path.as_display(),
            text = text.as_display(),
            string = string.as_display(),
            boxed = boxed.as_display(),
            generic = generic.as_display(),
            boxed_path = boxed_path.as_display(),
            cow_path = cow_path.as_display(),
            counted_path = counted_path.as_display(),
            wrapped_path = wrapped_path.as_display(),
            unsized_generic = unsized_generic.as_display(),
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
        boxed_path: Path::new("box").into(),
        cow_path: Cow::Borrowed(Path::new("cow")),
        counted_path: Path::new("rc").into(),
        wrapped_path: Location(PathBuf::from("new/type")),
        unsized_generic: "unsized",
    };
    // Paths print as their `.display()`, not in Debug quotes.
    assert_eq!(
        shown.to_string(),
        "dir/file.txt /etc text string 7 g box cow rc new/type unsized"
    );

    // A `&Path` receiver, as a binding of an unsized last field would be.
    use faultry::__private::AsDisplay as _;
    let path: &Path = Path::new("a/b");
    assert_eq!(path.as_display().to_string(), "a/b");
}
