// The only error is the rejection of the union: the placeholder implementations
// keep its uses as an error and as Display from failing as well.
#[derive(faultry::Error)]
union U {
    a: u8,
}

fn main() {
    let _: Box<dyn std::error::Error> = Box::new(U { a: 0 });
    println!("{}", U { a: 1 });
}
