// Compile-fail cases: each tests/ui/**/NAME.rs must fail to compile with exactly
// the compiler output in NAME.stderr beside it. `TRYBUILD=overwrite` rewrites the
// .stderr files from the current output; `-- ui trybuild=NAME.rs` after the cargo
// command picks the cases whose path contains NAME.rs.

#[test]
fn ui() {
    trybuild::TestCases::new().compile_fail("tests/ui/**/*.rs");
}
