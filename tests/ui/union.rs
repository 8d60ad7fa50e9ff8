// The only error is the rejection of the union: the placeholder implementations
// keep its uses as an error and as Display from failing as well. (Debug is the
// user's part of an error type, as for any other.)
#[derive(faultry::Error)]
union U {
    a: u8,
}

impl std::fmt::Debug for U {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("U")
    }
}

fn main() {
    let _: Box<dyn std::error::Error> = Box::new(U { a: 0 });
    println!("{}", U { a: 1 });
}
