// The batched rebuild (runs of call-site tokens handed over as text) against the
// rebuild of one tree at a time, on the engine's real output for every error type
// of the repository's test files and examples, with and without `provide`: both
// must give the same trees, kind, text, spacing, delimiter and span alike. The
// files' tokens take the spans of the tokens after the `;` in turn. (The UI case
// of impossible raw identifiers is left out: the compiler's lexer reports those.)

use faultry_impl::__bridge_compare;

#[test]
fn batched_rebuild_gives_the_same_trees() {
    let (items, trees, per_token, batched) = __bridge_compare!(
        "../tests" "../examples" "engine/tests" - "../tests/ui/bridge/raw_keywords.rs";
        a b c d e f g h i j k l m n o p q r s t u v w x y z
        0 1 2 3 4 5 6 7 8 9 _0 _1 _2 _3 _4 _5 _6 _7 _8 _9
    );
    println!(
        "{items} types, {} trees per type; calls per type: {} per token, {} batched",
        trees / items,
        per_token / items,
        batched / items
    );
    assert!(items > 200, "{items} types");
    assert!(
        batched * 2 < per_token,
        "{batched} calls batched, {per_token} per token"
    );
}
