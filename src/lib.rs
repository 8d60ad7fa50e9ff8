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
    use std::path::{self, Path, PathBuf};

    /// Views a source field as `&dyn Error`, whether it holds a sized error or an
    /// error trait object (a `Box<dyn Error + Send + Sync>` reaches the `dyn` impls
    /// by autoderef).
    pub trait AsDynError<'a> {
        fn as_dyn_error(&self) -> &(dyn Error + 'a);
    }

    impl<'a, T: Error + 'a> AsDynError<'a> for T {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    macro_rules! as_dyn_error_for_objects {
        ($($object:ty),*) => {$(
            impl<'a> AsDynError<'a> for $object {
                #[inline]
                fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                    self
                }
            }
        )*};
    }
    as_dyn_error_for_objects!(
        dyn Error + 'a,
        dyn Error + Send + 'a,
        dyn Error + Sync + 'a,
        dyn Error + Send + Sync + 'a
    );

    /// Turns a field into something `Display`. It is called on a pattern binding,
    /// i.e. a reference to the field: method lookup tries the field's own type
    /// first, which is how `Path` and `PathBuf` (not `Display` themselves) get
    /// shown through `.display()`; any other `Display` field is used as it is.
    pub trait AsDisplay<'a> {
        type Target: Display;
        fn as_display(&'a self) -> Self::Target;
    }

    impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
        type Target = &'a T;
        #[inline]
        fn as_display(&'a self) -> &'a T {
            self
        }
    }

    impl<'a> AsDisplay<'a> for Path {
        type Target = path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> path::Display<'a> {
            self.display()
        }
    }

    impl<'a> AsDisplay<'a> for PathBuf {
        type Target = path::Display<'a>;
        #[inline]
        fn as_display(&'a self) -> path::Display<'a> {
            self.display()
        }
    }

    /// Lets a source hand its own data (e.g. its backtrace) to a request. Only where
    /// the compiler has `std::error::Request`.
    #[cfg(faultry_provide)]
    pub trait FaultryProvide {
        fn faultry_provide<'a>(&'a self, request: &mut std::error::Request<'a>);
    }

    #[cfg(faultry_provide)]
    impl<T: Error + ?Sized> FaultryProvide for T {
        #[inline]
        fn faultry_provide<'a>(&'a self, request: &mut std::error::Request<'a>) {
            self.provide(request);
        }
    }
}

// The README's example is compiled as a doc test.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;
