// `FaultryProvide` called as derived `provide` methods call it: on a source field
// place, on a pattern binding, and on the reference from an `Option` source. Each
// call is a statement, as in derived code, so it must have no value to discard.
// (rustc does not report unused results at the call-site span that derived
// statements carry, so the runtime's side is held here.)
#![feature(error_generic_member_access)]
#![deny(unused_results)]

use std::backtrace::Backtrace;
use std::error::{request_ref, Error, Request};
use std::fmt;
use std::rc::Rc;
use std::sync::Arc;

#[derive(Debug)]
struct Traced(Backtrace);

impl fmt::Display for Traced {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("traced")
    }
}

impl Error for Traced {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        let _ = request.provide_ref::<Backtrace>(&self.0);
    }
}

#[derive(Debug)]
enum Outer<S> {
    Generic(S),
    Boxed(Box<dyn Error + Send + Sync>),
    Optional(Option<Traced>),
    Counted(Rc<dyn Error>),
    Shared(Arc<dyn Error + Send + Sync>),
}

impl<S> fmt::Display for Outer<S> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("outer")
    }
}

impl<S: Error + 'static> Error for Outer<S> {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        match self {
            Outer::Generic(source) => {
                use faultry::__private::FaultryProvide as _;
                source.faultry_provide(request);
            }
            Outer::Boxed(source) => {
                use faultry::__private::FaultryProvide as _;
                source.faultry_provide(request);
            }
            Outer::Optional(source) => {
                use faultry::__private::FaultryProvide as _;
                if let Some(source) = source {
                    source.faultry_provide(request);
                }
            }
            Outer::Counted(source) => {
                use faultry::__private::FaultryProvide as _;
                source.faultry_provide(request);
            }
            Outer::Shared(source) => {
                use faultry::__private::FaultryProvide as _;
                source.faultry_provide(request);
            }
        }
    }
}

#[derive(Debug)]
struct Place(Box<dyn Error + Send + Sync>);

impl fmt::Display for Place {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("place")
    }
}

impl Error for Place {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        use faultry::__private::FaultryProvide as _;
        self.0.faultry_provide(request);
    }
}

fn traced() -> Traced {
    Traced(Backtrace::force_capture())
}

#[test]
fn sources_provide_their_backtrace() {
    let cases: Vec<(Box<dyn Error>, bool)> = vec![
        (Box::new(Outer::Generic(traced())), true),
        (Box::new(Outer::<Traced>::Boxed(Box::new(traced()))), true),
        (Box::new(Outer::<Traced>::Optional(Some(traced()))), true),
        (Box::new(Outer::<Traced>::Optional(None)), false),
        (Box::new(Outer::<Traced>::Counted(Rc::new(traced()))), true),
        (Box::new(Outer::<Traced>::Shared(Arc::new(traced()))), true),
        (Box::new(Place(Box::new(traced()))), true),
        (Box::new(Place(Box::new(std::fmt::Error))), false),
    ];
    for (error, provides) in cases {
        assert_eq!(
            request_ref::<Backtrace>(&*error).is_some(),
            provides,
            "{error:?}"
        );
    }
}
