// The guide: the crate page (guide.md) and the derive's page (derive.md). Their
// examples are doctests; tests/doc/compile-fail-messages checks that each
// compile_fail example fails with the message it shows.
#![doc = include_str!("guide.md")]

#[doc = include_str!("derive.md")]
#[doc(inline)]
pub use faultry_impl::Error;

// What the compiler offers is known to faultry-impl's build script, which probes it
// once for both crates: `__runtime!` decides the `faultry_*` cfgs below and lets
// the `provide` items use the unstable API without a feature gate here (see
// impl/src/runtime.rs).
faultry_impl::__runtime! {
/// What the generated code calls. Not a public interface: it changes with the derive.
#[doc(hidden)]
pub mod __private {
    use core::fmt::Display;
    use std::borrow::Cow;
    use std::error::Error;
    use std::ffi::{OsStr, OsString};
    use std::ops::Deref;
    use std::path::{self, Path, PathBuf};

    // A field that cannot be used is to be reported in the user's terms. When method
    // lookup finds no type on the receiver's autoderef chain that the method's
    // trait accepts, the compiler only says that the method exists but its bounds
    // are not met, naming these traits. So the traits also accept types that are to
    // be refused, and a bound on the method (`ErrorSource`, `DisplayField`, each
    // with its message) refuses them. Their parameter `M` names the way a type is
    // taken; it is inferred, and the impls leave at most one way open for a type.

    /// Views a source field as `&dyn Error`: a sized error (`Direct`), or an error
    /// trait object (`Object`), which a `Box<dyn Error + Send + Sync>` or any other
    /// pointer reaches by autoderef.
    ///
    /// Common types that are no errors (`NotAnError`) are taken at once, to be
    /// refused by the bound. A user's own type that is no error keeps the
    /// compiler's message: lookup settles on the first type of the chain that the
    /// trait accepts, and no bound accepts such a type without also accepting a
    /// user's report type, no error either, that dereferences to a `dyn Error`
    /// further down the chain. (Taking every type at once and following pointers
    /// in the bound fails too: an `Arc<dyn Error>` is an error and a pointer to
    /// one, so two ways would be open.) Nor does a message of ours reach that
    /// report: it takes a trait's `on_unimplemented` words only for an unmet bound
    /// on the receiver's own type, and the bound here is `T: Error`. Put on a trait
    /// of ours with the words, the bound gets them for a struct's field place but
    /// not for a pattern binding (a reference, whose lifetime the bound's type
    /// never shares), which would then name that trait, not `std::error::Error`.
    pub trait AsDynError<'a, M> {
        // The result is spelled through the bound so that a failed bound is
        // reported at the call alone, not also at this declaration.
        fn as_dyn_error(&self) -> &<Self as ErrorSource<'a, M>>::Object
        where
            Self: ErrorSource<'a, M>;
    }

    #[cfg_attr(
        faultry_diagnostic,
        diagnostic::on_unimplemented(
            message = "`{Self}` is not an error type: a source field must implement `std::error::Error`",
            label = "this source is a `{Self}`"
        )
    )]
    pub trait ErrorSource<'a, M> {
        /// Always `dyn Error + 'a`.
        type Object: ?Sized;
    }

    pub enum Direct {}
    pub enum Object {}
    pub enum NotAnError {}

    impl<'a, T: Error + 'a> AsDynError<'a, Direct> for T {
        #[inline]
        fn as_dyn_error(&self) -> &<Self as ErrorSource<'a, Direct>>::Object {
            self
        }
    }

    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    // Unsized too: `FaultryProvide` takes trait objects this way.
    impl<'a, T: Error + ?Sized + 'a> ErrorSource<'a, Direct> for T {
        type Object = dyn Error + 'a;
    }

    macro_rules! error_objects {
        ($($object:ty),*) => {$(
            impl<'a> AsDynError<'a, Object> for $object {
                #[inline]
                fn as_dyn_error(&self) -> &<Self as ErrorSource<'a, Object>>::Object {
                    self
                }
            }

            #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
            impl<'a> ErrorSource<'a, Object> for $object {
                type Object = dyn Error + 'a;
            }
        )*};
    }
    error_objects!(
        dyn Error + 'a,
        dyn Error + Send + 'a,
        dyn Error + Sync + 'a,
        dyn Error + Send + Sync + 'a
    );

    // A second way open to every type in name, taken by none: with one candidate
    // impl only, the compiler would take `Direct` at once and report the unmet
    // `T: Error` of that impl instead of this trait's message.
    pub enum Refused {}
    pub trait Unsatisfiable {}

    #[cfg_attr(faultry_do_not_recommend, diagnostic::do_not_recommend)]
    impl<'a, T: Unsatisfiable + ?Sized> ErrorSource<'a, Refused> for T {
        type Object = dyn Error + 'a;
    }

    // Types that are no errors and point to none, and that a source field is likely
    // to have by mistake. Each has an impl of its own: a blanket impl over a marker
    // trait would also be a candidate for every other type, and a type that is no
    // error and not listed would lose the compiler's note that it is no error.
    macro_rules! not_errors {
        ($([$($generics:tt)*] $ty:ty),* $(,)?) => {$(
            impl<'a, $($generics)*> AsDynError<'a, NotAnError> for $ty {
                #[inline]
                fn as_dyn_error(&self) -> &<Self as ErrorSource<'a, NotAnError>>::Object
                where
                    Self: ErrorSource<'a, NotAnError>,
                {
                    unreachable!("no type is an `ErrorSource` this way")
                }
            }

            faultry_impl::__runtime! {
                #[cfg(faultry_provide)]
                impl<$($generics)*> FaultryProvide<NotAnError> for $ty {
                    #[inline]
                    fn faultry_provide<'a>(
                        &'a self,
                        _: &mut std::error::Request<'a>,
                    ) -> Provided<'a, Self, NotAnError>
                    where
                        Self: ErrorSource<'a, NotAnError>,
                    {
                        unreachable!("no type is an `ErrorSource` this way")
                    }
                }
            }
        )*};
    }
    not_errors!(
        [] String, [] str, [] Box<str>, ['s] Cow<'s, str>,
        [] bool, [] char, [] (),
        [] u8, [] u16, [] u32, [] u64, [] u128, [] usize,
        [] i8, [] i16, [] i32, [] i64, [] i128, [] isize,
        [] f32, [] f64,
        [T] Vec<T>, [T] [T], [T, const N: usize] [T; N], [T] Option<T>,
        [] PathBuf, [] Path, [] OsString, [] OsStr,
    );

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

    /// Lets a source hand its own data (e.g. its backtrace) to a request. Only where
    /// the compiler has `std::error::Request`. Sources are taken as by
    /// `AsDynError`, trait objects included in `Direct`, so that an unfit one gets
    /// the same message. The result only spells the bound, and is `()`: the
    /// statement that forwards a request discards no value (`unused_results`).
    #[cfg(faultry_provide)]
    pub trait FaultryProvide<M> {
        fn faultry_provide<'a>(
            &'a self,
            request: &mut std::error::Request<'a>,
        ) -> Provided<'a, Self, M>
        where
            Self: ErrorSource<'a, M>;
    }

    #[cfg(faultry_provide)]
    impl<T: Error + ?Sized> FaultryProvide<Direct> for T {
        #[inline]
        fn faultry_provide<'a>(
            &'a self,
            request: &mut std::error::Request<'a>,
        ) -> Provided<'a, Self, Direct>
        where
            Self: ErrorSource<'a, Direct>,
        {
            self.provide(request)
        }
    }

    /// `()`, spelled through the source's bound.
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
}

// The examples of the repository's README and of the crate's page on crates.io
// are compiled as doc tests.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

#[cfg(doctest)]
#[doc = include_str!("README.md")]
struct CratePageDoctests;
