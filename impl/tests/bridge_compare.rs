// The rebuilt trees against the engine's records, on its real output for every
// error type of the repository's test files and the demo, with and without
// `provide`: kind, text, spacing, delimiter and span of every tree must be the
// ones the records say. The files' tokens take the spans of the tokens after the
// `;` in turn. (The UI case of impossible raw identifiers is left out: the
// compiler's lexer reports those.)

use faultry_impl::__bridge_compare;

#[test]
fn rebuilt_trees_are_the_records() {
    let (items, trees, at_user_spans) = __bridge_compare!(
        "../tests" "../demo" "engine/tests" - "../tests/ui/bridge/raw_keywords.rs";
        a b c d e f g h i j k l m n o p q r s t u v w x y z
        0 1 2 3 4 5 6 7 8 9 _0 _1 _2 _3 _4 _5 _6 _7 _8 _9
    );
    println!(
        "{items} types, {} trees per type, {} of them at a user's span",
        trees / items,
        at_user_spans / items
    );
    assert!(items > 200, "{items} types");
    assert!(at_user_spans > 0 && at_user_spans < trees);
}
