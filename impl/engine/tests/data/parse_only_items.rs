// Declarations that the compiler's parser accepts but later stages reject (or that
// need unstable features). The engine must still parse each of them: the derive
// runs before those checks, and a union must reach the derive's own message.

use faultry::Error;

#[derive(Error)]
#[error("union")]
pub union Union {
    a: u8,
    b: f32,
}

#[derive(Error)]
union GenericUnion<T: Copy>
where
    T: Clone,
{
    t: T,
}

#[derive(Error)]
pub struct ImplTrait<'a> {
    a: impl Trait + 'a,
    b: impl Sized + use<'a, T>,
    c: impl for<'x> Fn(&'x T) -> &'x T,
}

#[derive(Error)]
pub struct Odd {
    infer: _,
    never: !,
    fn_never: fn() -> !,
}

#[derive(Error)]
pub struct BareTraitObjects {
    a: Box<Error + Send>,
    b: Error + Send + 'static,
    c: Box<for<'a> Fn(&'a u8)>,
    d: Box<(Tr) + Send>,
    e: Box<dyn A +>,
    f: Box<dyn ?Sized + (Tr) + ~const Drop>,
}

#[derive(Error)]
pub struct GenericArgs {
    constraint: Box<dyn Iterator<Item: Clone + Send>>,
    gat: Box<dyn Gat<Item<'a> = &'a u8>>,
    gat_constraint: Box<dyn Gat<Item<'a>: Clone>>,
    assoc_const: Box<dyn Tr<N = 3, M = { 4 }>>,
    inherent: <T>::X,
    expr_len: [T; N + 1],
    gat_path: Tr<Item<'a>::X>,
}

#[derive(Error)]
pub struct FnParams {
    a: fn(#[attr] x: u8, #[cfg(x)] u16),
}

#[derive(Error)]
pub struct Modifiers<T: (Clone) + ~const Drop + ?Sized, U: async Fn(), V: const Default + [const] Clone, W: !Copy> {
    t: T,
}

#[derive(Error)]
pub struct NonLifetimeBinder<T>
where
    for<U> U: Tr<T>,
{
    t: T,
}

#[derive(Error)]
pub enum VariantVisibility {
    pub A,
    pub(crate) B(u8),
}

#[derive(Error)]
pub struct NegativeDefault<const N: i32 = -1, const M: i32 = N>;

#[derive(Error)]
pub enum DiscriminantsWithFields {
    A(u8) = 1,
    B { x: u8 } = 2,
    C = foo::<A, B, C>(|x: u8| -> u8 { x }, 3),
}

#[derive(Error)]
struct Nested<T: Iterator<Item = Vec<<T as Tr<'a, U>>::X>>>(T);

#[derive(Error)]
struct Leading(::a::b, a::<T>::B, <T>::C);

#[derive(Error)]
#[unsafe(no_mangle)]
#[a::b::c(d, e = f)]
#[key = value + 1]
struct AttributeForms;
