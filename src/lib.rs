// The guide: the crate page (guide.md) and the derive's page (derive.md). Their
// examples are doctests; tests/doc/compile-fail-messages checks that each
// compile_fail example fails with the message it shows.
#![doc = include_str!("guide.md")]
#![cfg_attr(faultry_provide, feature(error_generic_member_access))]

#[doc = include_str!("derive.md")]
#[doc(inline)]
pub use faultry_impl::Error;

/// What the generated code calls. Not a public interface: it changes with the derive.
#[doc(hidden)]
pub mod __private {
    use core::fmt::Display;
    use std::error::Error;
    use std::ops::Deref;
    use std::path::{self, Path};

    // A field that cannot be used is to be reported in the user's terms. When method
    // lookup finds no type on the receiver's autoderef chain that the method's
    // trait accepts, the compiler only says that the method exists but its bounds
    // are not met, names the runtime's trait and suggests implementing it. So
    // lookup must settle on a type that the trait accepts even where the field is
    // to be refused, and a bound on the method, with its message (`ErrorSource`,
    // `DisplayField`), refuses it. The result is spelled through that bound so
    // that a failed bound is reported at the call alone, not also at the method's
    // declaration.

    // Sources. Generated code calls `Source::new(&field).as_dyn_error()` (and
    // `.faultry_provide(request)`). Lookup then walks the wrapper's own autoderef
    // chain, `Source`, `Field`, `Deref1`, `Deref2`, `Deref3`, `Unfit`, and each
    // step takes the field in one way only: a reference as the error it refers
    // to; the field as an error (or an error trait object) itself; or the field
    // through one, two or three dereferences (a `Box<dyn Error>`, a report type
    // whose `Deref` target is `dyn Error`, an `Rc<Box<dyn Error>>`). The first step
    // that fits wins, so an `Arc<dyn Error>`, an error and a pointer to one, is
    // the error itself, as lookup on the field would have it. A field that fits
    // no step reaches `Unfit`, which takes every type and refuses it by its bound.
    //
    // The field's own autoderef chain cannot do this: lookup stops at the first
    // type that a trait accepts, so an impl that took a user's type that is no
    // error, to refuse it, would also stop at a report type, no error either,
    // before its `Deref` reached the error.

    /// How a source is seen as an error: a sized error (`Direct`) or an error
    /// trait object (`Object`). `M` is inferred; no type fits two ways.
    #[cfg_attr(
        faultry_diagnostic,
        diagnostic::on_unimplemented(
            message = "`{Self}` is not an error type: a source field must implement `std::error::Error`",
            label = "this source is a `{Self}`"
        )
    )]
    pub trait ErrorSource<'a, M> {
        /// Always `dyn Error + 'a`.
        type Object: Error + ?Sized + 'a;
        fn object(&self) -> &Self::Object;
    }

    pub enum Direct {}
    pub enum Object {}

    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    impl<'a, T: Error + 'a> ErrorSource<'a, Direct> for T {
        type Object = dyn Error + 'a;
        #[inline]
        fn object(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    macro_rules! error_objects {
        ($($object:ty),*) => {$(
            #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
            impl<'a> ErrorSource<'a, Object> for $object {
                type Object = dyn Error + 'a;
                #[inline]
                fn object(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }
    error_objects!(
        dyn Error + 'a,
        dyn Error + Send + 'a,
        dyn Error + Sync + 'a,
        dyn Error + Send + Sync + 'a
    );

    /// The way that `Unfit` asks for. No type is an `ErrorSource` this way, so
    /// the compiler reports the bound itself, with its message. Compilers before
    /// 1.78 do not read that message and would only name the trait; there `Unfit`
    /// asks for `Direct`, whose one impl makes the compiler report its unmet bound
    /// instead: that the field's type is no `std::error::Error`.
    #[cfg(faultry_diagnostic)]
    pub enum NotAnError {}
    #[cfg(faultry_diagnostic)]
    type Unfitting = NotAnError;
    #[cfg(not(faultry_diagnostic))]
    type Unfitting = Direct;

    /// A source field as generated code hands it over; the first step of the
    /// chain above.
    pub struct Source<'r, T: ?Sized>(Field<'r, T>);
    pub struct Field<'r, T: ?Sized>(Deref1<'r, T>);
    pub struct Deref1<'r, T: ?Sized>(Deref2<'r, T>);
    pub struct Deref2<'r, T: ?Sized>(Deref3<'r, T>);
    pub struct Deref3<'r, T: ?Sized>(Unfit<'r, T>);
    pub struct Unfit<'r, T: ?Sized>(&'r T);

    impl<'r, T: ?Sized> Source<'r, T> {
        #[inline]
        pub fn new(field: &'r T) -> Self {
            Source(Field(Deref1(Deref2(Deref3(Unfit(field))))))
        }
    }

    impl<'r, T: ?Sized> Unfit<'r, T> {
        #[inline]
        fn field(&self) -> &'r T {
            self.0
        }
    }

    macro_rules! steps {
        ($($step:ident => $next:ident),*) => {$(
            impl<'r, T: ?Sized> Deref for $step<'r, T> {
                type Target = $next<'r, T>;
                #[inline]
                fn deref(&self) -> &$next<'r, T> {
                    &self.0
                }
            }

            impl<'r, T: ?Sized> $step<'r, T> {
                #[inline]
                fn field(&self) -> &'r T {
                    self.0.field()
                }
            }
        )*};
    }
    steps!(Source => Field, Field => Deref1, Deref1 => Deref2, Deref2 => Deref3, Deref3 => Unfit);

    /// Views a source as `&dyn Error`: the error that one step of the chain takes
    /// it as (`Taken`), seen as an error trait object.
    pub trait AsDynError<'r, 'a, M> {
        type Taken: ?Sized + 'r;
        fn taken(&self) -> &'r Self::Taken;

        #[inline]
        fn as_dyn_error(&self) -> &'r <Self::Taken as ErrorSource<'a, M>>::Object
        where
            Self::Taken: ErrorSource<'a, M>,
        {
            self.taken().object()
        }
    }

    // The steps: what each takes the field as (`Taken`), and the bound under
    // which it does. A borrowed error is taken as the error itself, so a field
    // `&'static E` is the source `E` and downcasts to it.
    macro_rules! takes {
        ($([$($params:tt)*] $step:ty => $taken:ty, where [$($bound:tt)*])*) => {$(
            impl<$($params)*> AsDynError<'r, 'a, M> for $step
            where
                $($bound)*
            {
                type Taken = $taken;
                #[inline]
                fn taken(&self) -> &'r $taken {
                    self.field()
                }
            }
        )*};
    }
    takes! {
        ['r, 'x, 'a, M, T: ?Sized] Source<'r, &'x T> => T,
            where [T: ErrorSource<'a, M>]
        ['r, 'a, M, T: ?Sized] Field<'r, T> => T,
            where [T: ErrorSource<'a, M>]
        ['r, 'a, M, T: ?Sized + Deref] Deref1<'r, T> => T::Target,
            where [T::Target: ErrorSource<'a, M>]
        ['r, 'a, M, T: ?Sized + Deref] Deref2<'r, T> => <T::Target as Deref>::Target,
            where [T::Target: Deref, <T::Target as Deref>::Target: ErrorSource<'a, M>]
        ['r, 'a, M, T: ?Sized + Deref] Deref3<'r, T>
            => <<T::Target as Deref>::Target as Deref>::Target,
            where [
                T::Target: Deref,
                <T::Target as Deref>::Target: Deref,
                <<T::Target as Deref>::Target as Deref>::Target: ErrorSource<'a, M>,
            ]
    }

    // Every type, for its bound to refuse.
    impl<'r, 'a, T: ?Sized> AsDynError<'r, 'a, Unfitting> for Unfit<'r, T> {
        type Taken = T;
        #[inline]
        fn taken(&self) -> &'r T {
            self.field()
        }
    }

    /// Turns a field into something `Display`. It is called on a pattern binding,
    /// i.e. a reference to the field, and takes every type, so lookup settles on
    /// the field's own type and the bound shows it or refuses it. Unlike for
    /// sources that leaves one way open: the pointers that lookup would follow are
    /// pointers to paths, which the bound follows (`Via`), and no std one of them
    /// is `Display` itself.
    pub trait AsDisplay<'a> {
        fn as_display<M>(&'a self) -> <Self as DisplayField<'a, M>>::Shown
        where
            Self: DisplayField<'a, M>;
    }

    impl<'a, T: ?Sized + 'a> AsDisplay<'a> for T {
        #[inline]
        fn as_display<M>(&'a self) -> <Self as DisplayField<'a, M>>::Shown
        where
            Self: DisplayField<'a, M>,
        {
            self.shown()
        }
    }

    /// How a field shown by a placeholder without format spec is shown: with its
    /// own `Display` (`Plain`), or, for a `Path` or a pointer to one (`PathBuf`,
    /// `&Path`, `Box<Path>`, ...), none of which is `Display`, through
    /// `.display()` (`Via`).
    #[cfg_attr(
        faultry_diagnostic,
        diagnostic::on_unimplemented(
            message = "`{Self}` does not implement `Display`, which a placeholder without format spec needs",
            label = "a field of type `{Self}` is shown here with `Display`",
            note = "show it with `Debug` by adding `:?` to its placeholder, or implement `Display` for `{Self}`"
        )
    )]
    pub trait DisplayField<'a, M> {
        type Shown: Display;
        fn shown(&'a self) -> Self::Shown;
    }

    pub enum Plain {}
    pub struct Via<K>(K);
    pub enum PathDisplay {}
    pub struct Chain<K>(K);

    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    impl<'a, T: Display + ?Sized + 'a> DisplayField<'a, Plain> for T {
        type Shown = &'a T;
        #[inline]
        fn shown(&'a self) -> &'a T {
            self
        }
    }

    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    impl<'a> DisplayField<'a, Via<PathDisplay>> for Path {
        type Shown = path::Display<'a>;
        #[inline]
        fn shown(&'a self) -> path::Display<'a> {
            self.display()
        }
    }

    // A pointer to a path (`PathBuf`, `Box<Path>`, `&PathBuf`, ...). No std one is
    // `Display`, so this way never competes with `Plain`; a user's type that is
    // both `Display` and a pointer to a path would be open two ways.
    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    impl<'a, P: Deref + 'a, K> DisplayField<'a, Via<Chain<K>>> for P
    where
        P::Target: DisplayField<'a, Via<K>>,
    {
        type Shown = <P::Target as DisplayField<'a, Via<K>>>::Shown;
        #[inline]
        fn shown(&'a self) -> Self::Shown {
            (**self).shown()
        }
    }

    /// Lets a source hand its own data (e.g. its backtrace) to a request, taken as
    /// by `AsDynError`: `Source::new(&field).faultry_provide(request)`. Only where
    /// the compiler has `std::error::Request`.
    #[cfg(faultry_provide)]
    pub trait FaultryProvide<'r, 'a: 'r, M>: AsDynError<'r, 'a, M> {
        #[inline]
        fn faultry_provide(
            &self,
            request: &mut std::error::Request<'r>,
        ) -> Provided<'a, Self::Taken, M>
        where
            Self::Taken: ErrorSource<'a, M>,
        {
            self.as_dyn_error().provide(request)
        }
    }

    #[cfg(faultry_provide)]
    impl<'r, 'a: 'r, M, S: AsDynError<'r, 'a, M>> FaultryProvide<'r, 'a, M> for S {}

    /// `()`, spelled through the source's bound as `as_dyn_error`'s result is: the
    /// statement that forwards a request discards no value.
    #[cfg(faultry_provide)]
    pub type Provided<'a, T, M> = <<T as ErrorSource<'a, M>>::Object as Unit>::Unit;

    #[cfg(faultry_provide)]
    pub trait Unit {
        type Unit;
    }

    #[cfg(faultry_provide)]
    impl<T: ?Sized> Unit for T {
        type Unit = ();
    }
}

// The examples of the repository's README and of the crate's page on crates.io
// are compiled as doc tests.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

#[cfg(doctest)]
#[doc = include_str!("README.md")]
struct CratePageDoctests;
