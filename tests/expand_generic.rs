// Generic errors: the derive infers the where clauses, so no bound is written by
// hand, and each implementation asks only for what its code uses.
#![deny(warnings)]

use std::error::Error as StdError;
use std::fmt;

use faultry::Error;

#[derive(Debug)]
struct Leaf;

impl fmt::Display for Leaf {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("leaf")
    }
}

impl StdError for Leaf {}

/// Debug, but neither Display nor Error.
#[derive(Debug)]
struct OnlyDebug(u8);

#[derive(Error, Debug)]
#[error("value {value:?}")]
struct DebugOnly<T> {
    value: T,
}

#[derive(Error, Debug)]
#[error("shown {0}")]
struct Shown<T>(T);

#[derive(Error, Debug)]
#[error("caused")]
struct Caused<E> {
    source: E,
}

#[derive(Error, Debug)]
#[error("maybe caused")]
struct MaybeCaused<E> {
    source: Option<E>,
}

#[derive(Error, Debug)]
#[error(transparent)]
struct Forward<E>(E);

#[derive(Error, Debug)]
#[error("unused parameter")]
struct Phantom<T> {
    marker: std::marker::PhantomData<T>,
}

#[derive(Error, Debug)]
enum Either<L, R> {
    #[error("left {0:?}")]
    Left(L),
    #[error("right")]
    Right(#[from] R),
    #[error(transparent)]
    Through(Box<dyn StdError + Send + Sync>),
}

// The item's own where clause and bounds stay; the inferred predicates follow.
#[derive(Error, Debug)]
#[error("{0}")]
struct WithBounds<'a, T: Clone, const N: usize>(T, &'a [u8; N])
where
    T: Send;

fn assert_error<E: StdError>(_: &E) {}

#[test]
fn a_debug_only_parameter_needs_only_debug() {
    let e = DebugOnly { value: OnlyDebug(7) };
    assert_error(&e);
    assert_eq!(e.to_string(), "value OnlyDebug(7)");

    let e = Either::<OnlyDebug, Leaf>::Left(OnlyDebug(1));
    assert_eq!(e.to_string(), "left OnlyDebug(1)");
    assert!(e.source().is_none());
}

#[test]
fn sources_need_only_error() {
    let e = Caused { source: Leaf };
    assert_eq!(e.source().map(ToString::to_string).as_deref(), Some("leaf"));

    let e = MaybeCaused::<Leaf> { source: None };
    assert!(e.source().is_none());
    assert!(MaybeCaused { source: Some(Leaf) }.source().is_some());

    let e = Forward(Caused { source: Leaf });
    assert_eq!(e.to_string(), "caused");
    assert_eq!(e.source().map(ToString::to_string).as_deref(), Some("leaf"));

    let e: Either<OnlyDebug, Leaf> = Leaf.into();
    assert_eq!(e.to_string(), "right");
    assert!(e.source().is_some());

    let e = Either::<OnlyDebug, Leaf>::Through(Box::new(Leaf));
    assert_eq!(e.to_string(), "leaf");
}

#[test]
fn display_parameters_need_display() {
    let e = Shown(3.5);
    assert_error(&e);
    assert_eq!(e.to_string(), "shown 3.5");
    assert_error(&Phantom::<OnlyDebug> { marker: std::marker::PhantomData });
    let bytes = [1, 2];
    let e = WithBounds::<String, 2>("w".to_string(), &bytes);
    assert_eq!(e.to_string(), "w");
}

// Without Display, a Shown<T> is no error, and says so at compile time; with
// an unsatisfied bound the implementation is simply absent.
trait MaybeError {
    fn is_error(&self) -> bool {
        false
    }
}
impl<T> MaybeError for T {}
struct Probe<T>(T);
impl<T: StdError> Probe<T> {
    fn is_error(&self) -> bool {
        true
    }
}

#[test]
fn bounds_decide_where_the_implementations_exist() {
    assert!(Probe(Shown(1)).is_error());
    assert!(!Probe(Shown(OnlyDebug(1))).is_error());
    assert!(Probe(Caused { source: Leaf }).is_error());
    let not_an_error = Caused { source: OnlyDebug(0) };
    assert!(!Probe(not_an_error).is_error());
    assert_eq!(OnlyDebug(5).0, 5);
}
