// Declarations of every shape of struct and enum that the derive must read, each
// deriving Error. The engine's C++ tests parse every struct, enum and union in this
// file (modules included); the file also compiles as Rust with the derive, so
// every shape here is one the compiler accepts. Shapes that the compiler parses
// but rejects later live in parse_only_items.rs.
// It is built as the test crate `valid_items` (Cargo.toml); its odd shapes are on
// purpose, so lints are off.
#![allow(dead_code, unused_imports, unused_braces, unused_parens, non_camel_case_types, missing_abi)]
#![allow(clippy::all)]

use std::borrow::Cow;
use std::collections::HashMap;
use std::error::Error as StdError;
use std::fmt::{self, Debug};
use std::future::Future;
use std::marker::PhantomData;
use std::pin::Pin;
use std::rc::Rc;

use faultry::Error;

// ---- helpers that the declarations below name -------------------------------

pub trait Tr {
    type X;
}
impl Tr for u8 {
    type X = u16;
}
pub trait Lt<'a> {}
pub trait Gat {
    type Item<'a>;
}

#[derive(Debug)]
pub struct Arr<const N: usize>;
#[derive(Debug)]
pub struct Neg<const N: i32>;
#[derive(Debug)]
pub struct Flag<const B: bool>;
#[derive(Debug)]
pub struct Pair<A, B>(A, B);

pub const fn pick<A, B>() -> isize {
    7
}

macro_rules! ty {
    ($t:ty) => {
        $t
    };
}

mod a {
    macro_rules! m {
        ($t:ty) => {
            $t
        };
    }
    pub(crate) use m;
}

// ---- bodies ------------------------------------------------------------------

#[derive(Error, Debug)]
#[error("unit")]
pub struct Unit;

#[derive(Error, Debug)]
#[error("empty braces")]
pub struct EmptyBraces {}

#[derive(Error, Debug)]
#[error("empty parens")]
pub struct EmptyParens();

#[derive(Error, Debug)]
#[error("named")]
pub struct Named {
    a: u8,
    pub b: String,
    pub(crate) c: Vec<u8>,
}

#[derive(Error, Debug)]
#[error("tuple")]
pub struct Tuple(u8, pub String, pub(crate) Vec<u8>,);

/// A doc comment, which arrives as an attribute.
#[derive(Error, Debug)]
#[error("attributes")]
#[doc = "another"]
#[allow(clippy::all)]
#[cfg_attr(all(), allow(unused))]
pub struct Attributes {
    /// Field docs.
    #[allow(unused)]
    a: u8,
    #[doc = "more"]
    b: u8,
}

#[derive(Error, Debug)]
#[error("raw names")]
pub struct r#async {
    r#type: u8,
    r#match: r#Unit,
}

#[derive(Error, Debug)]
#[error("recursive")]
pub struct Recursive {
    next: Option<Box<Self>>,
}

#[derive(Error, Debug)]
#[error("unsized tail")]
pub struct UnsizedTail {
    len: u8,
    tail: [u8],
}

#[derive(Error, Debug)]
#[error("trait object tail")]
pub struct DynTail<'a> {
    len: u8,
    tail: dyn Debug + Send + 'a,
}

// ---- visibility ----------------------------------------------------------------

mod vis {
    use faultry::Error;

    pub mod inner {
        use faultry::Error;

        #[derive(Error, Debug)]
        #[error("restricted")]
        pub(super) struct Restricted(
            pub (u8, u16),
            pub(crate) u8,
            pub(self) u8,
            pub(super) u8,
            pub(in crate::vis) u8,
            pub (crate::Unit),
            pub(crate) (u8,),
        );

        #[derive(Error, Debug)]
        #[error("paths")]
        pub struct Paths {
            a: super::super::Unit,
            b: self::Local,
            c: crate::Unit,
        }

        #[derive(Debug)]
        pub struct Local;
    }

    #[derive(Error, Debug)]
    #[error("crate visible")]
    pub(crate) struct CrateVisible;

    #[derive(Error, Debug)]
    #[error("in path")]
    pub(in crate::vis) enum InPath {
        A,
    }

    #[derive(Error, Debug)]
    #[error("self visible")]
    pub(self) struct SelfVisible;
}

// ---- generics ----------------------------------------------------------------------

#[derive(Error, Debug)]
#[error("lifetimes")]
pub struct Lifetimes<'a, 'b: 'a + 'static, 'c,>(&'a u8, &'b str, PhantomData<&'c ()>);

#[derive(Error, Debug)]
#[error("bounds")]
pub struct Bounds<T: ?Sized + Debug + 'static, U: Clone + Debug = u8>(PhantomData<U>, Box<T>);

#[derive(Error, Debug)]
#[error("higher-ranked bound")]
pub struct HigherRanked<C: ?Sized + for<'x> Fn(&'x u8) -> &'x u8>(PhantomData<C>);

#[derive(Error, Debug)]
#[error("const params")]
pub struct ConstParams<const N: usize = 3, const M: usize = { 1 + 2 }, const B: bool = true>([u8; N], [u16; M]);

#[derive(Error, Debug)]
#[error("default")]
pub struct Default<T = String>(T);

#[derive(Error, Debug)]
#[error("param attributes")]
pub struct ParamAttributes<#[cfg(all())] 'a, #[cfg(all())] T, #[cfg(all())] const N: usize>(&'a T, [u8; N]);

#[derive(Error, Debug)]
#[error("where")]
pub struct Where<T>
where
    T: Clone + Debug,
{
    t: T,
}

#[derive(Error, Debug)]
#[error("where after tuple")]
pub struct WhereAfterTuple<T>(T)
where
    T: Debug;

#[derive(Error, Debug)]
#[error("where on unit")]
pub struct WhereOnUnit<const N: usize>
where
    [u8; N]: Sized;

#[derive(Error, Debug)]
#[error("empty where")]
pub struct EmptyWhere<T>(T) where;

#[derive(Error, Debug)]
#[error("predicates")]
pub struct Predicates<'a, 'b, T: Iterator, G: Gat>
where
    T: Debug,
    T::Item: Debug,
    <T as Iterator>::Item: Clone,
    for<'x> &'x T: IntoIterator,
    [T; 2]: Sized,
    'a: 'b,
    G: for<'x> Gat<Item<'x> = &'x u8>,
    Vec<T>: Debug + Send +,
    T:,
{
    t: T,
    item: <T as Iterator>::Item,
    r: &'a &'b u8,
    g: PhantomData<G>,
}

// ---- field types -----------------------------------------------------------------

#[derive(Error, Debug)]
#[error("paths")]
pub struct PathTypes<'a, T: Tr> {
    plain: u8,
    global: ::std::vec::Vec<u8>,
    nested: Vec<Vec<Option<u8>>>,
    turbofish: Vec::<u8>,
    trailing_comma: HashMap<String, Vec<u8>,>,
    lifetime_arg: Cow<'a, [u8]>,
    static_arg: Cow<'static, str>,
    const_args: (Arr<3>, Arr<{ 1 + 2 }>, Neg<-1>, Flag<true>, Flag<false>),
    qualified: <u8 as Tr>::X,
    qualified_global: <T as crate::Tr>::X,
    projection: T::X,
    nested_qualified: Vec<<u8 as Tr>::X>,
    shift_like: Vec<Vec<<T as Tr>::X>>,
}

#[derive(Error, Debug)]
#[error("pointers")]
pub struct Pointers<'a, T: Debug> {
    shared: &'a T,
    exclusive: &'a mut T,
    static_str: &'static str,
    double: &'a &'a u8,
    slice: &'a [u8],
    mut_slice: &'a mut [u8],
    const_ptr: *const T,
    mut_ptr: *mut [u8],
    dyn_ref: &'a (dyn StdError + 'static),
    dyn_ref_plain: &'a dyn Debug,
}

#[derive(Error, Debug)]
#[error("compound")]
pub struct Compound {
    array: [u8; 4],
    array_expr: [u8; 2 + 1],
    array_block: [[u8; 2]; { 3 }],
    array_call: [u8; pick::<u8, Vec<u16>>() as usize],
    unit: (),
    one: (u8,),
    two: (u8, u16),
    two_trailing: (u8, u16,),
    paren: (u8),
    double_paren: ((u8)),
    nested_tuple: ((), ((),)),
}

#[derive(Error, Debug)]
#[error("functions")]
pub struct Functions {
    plain: fn(i32) -> u8,
    empty: fn(),
    ext: extern "C" fn(u8),
    ext_default: extern fn(),
    unsafe_ext: unsafe extern "C" fn(*const u8, ...) -> i32,
    named_variadic: unsafe extern "C" fn(fmt: *const u8, args: ...),
    higher_ranked: for<'a> fn(&'a u8) -> &'a u8,
    named: fn(x: u8, _: u16),
    paths: fn(std::io::Error, <u8 as Tr>::X),
    returns_fn: fn() -> fn() -> u8,
}

#[derive(Error, Debug)]
#[error("trait objects")]
pub struct TraitObjects<'a> {
    boxed: Box<dyn StdError + Send + Sync + 'static>,
    optional: Option<Box<dyn std::error::Error + Send + Sync + 'static>>,
    fn_trait: PhantomData<dyn Fn(u8, &str) -> Result<(), String> + Send>,
    fn_then_bound: PhantomData<dyn Fn() -> u8 + Send>,
    higher_ranked: PhantomData<dyn for<'x> Lt<'x>>,
    binding: PhantomData<dyn Iterator<Item = Vec<u8>>>,
    future: PhantomData<Pin<Box<dyn Future<Output = ()> + Send + 'a>>>,
    paren: PhantomData<(dyn Debug + Send)>,
    fn_mut: PhantomData<Box<dyn FnMut()>>,
    rc: PhantomData<Rc<dyn Fn(&u8) -> &u8>>,
    fn_ptr_arg: PhantomData<fn() -> Self>,
}

#[derive(Error, Debug)]
#[error("macros")]
pub struct Macros {
    local: ty!(u8),
    path: a::m![Vec<u8>],
    braces: ty! { u16 },
}

// An item that comes out of a macro: the compiler hands `$vis`, `$t` and `$b`
// to the derive inside invisible groups.
macro_rules! make {
    ($vis:vis $name:ident, $t:ty, $b:path) => {
        #[derive(Error, Debug)]
        #[error("made")]
        $vis struct $name<T: $b> {
            $vis f: $t,
            g: Vec<$t>,
            h: T,
        }
    };
}
make!(pub Made, Vec<u8>, Debug);
make!(MadePrivate, &'static str, Clone);

// ---- enums -------------------------------------------------------------------------

#[derive(Error, Debug)]
#[error("empty enum")]
pub enum Never {}

#[derive(Error, Debug)]
pub enum Variants {
    #[error("a")]
    A,
    #[error("b")]
    B(u8),
    #[error("c")]
    C { x: u16, y: &'static str },
    /// A documented variant.
    #[error("d")]
    D(#[allow(unused)] u8, u16,),
    #[error("e")]
    E {},
    #[error("f")]
    F(),
}

#[derive(Error, Debug)]
#[error("discriminants")]
#[repr(u8)]
pub enum Discriminants {
    A = 1,
    B(u8) = 2,
    C { x: u16 } = 3,
    D = 1 << 3,
    E = 0x10,
    F = (pick::<u8, Vec<u16>>() as u8) + 2,
    G = { 40 + 2 },
}

#[derive(Error, Debug)]
#[error("generic enum")]
pub enum GenericEnum<'a, T: Clone + 'a, const N: usize = 1>
where
    T: Send,
{
    A(T),
    B { t: &'a T, n: [u8; N] },
    C,
}

#[derive(Error, Debug)]
#[error("trailing comma")]
pub enum TrailingComma {
    A,
    B,
}
