// Validation: for each item, the one error reported (message and the source text
// it spans), or none. When an item breaks several rules, the case shows which one
// the user sees.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "model/valid.hpp"

namespace faultry {
namespace {

// "ok", or "message @ spanned text".
std::string outcome(const std::string& src) {
  // The unique_ptr must live until the last return, because the model and the error's spans are
  // resolved through the parsed text that it owns.
  auto p = test::parse_model(src);
  // By now parse_model has already recorded a test failure. This text equals no expectation, so
  // the comparison in check fails as well instead of passing by accident.
  if (!p->ok) return "<no model>";
  Status s = validate(p->input);
  if (s.ok()) return "ok";
  // The spans are turned back into source text by column, so a case must be written on one line.
  // For "#[from] struct E;" the error runs from column 1 to end column 8, which cuts out the seven
  // characters "#[from]".
  return to_std(s.error().message) + " @ " + p->text(s.error().start, s.error().end);
}

// The expected messages are spelled out here and compared in full, so rewording one in the
// validator means changing it here too.
constexpr const char* kFromNotHere = "not expected here; the #[from] attribute belongs on a specific field";
constexpr const char* kSourceNotHere = "not expected here; the #[source] attribute belongs on a specific field";
constexpr const char* kBacktraceNotHere = "not expected here; the #[backtrace] attribute belongs on a specific field";
// Reported at the display attribute, not at the transparent one, even when the display is
// inherited from the enum.
constexpr const char* kBoth = "cannot have both #[error(transparent)] and a display attribute";
// Having no field breaks this rule as much as having two. A struct is blamed at its attribute, a
// variant over its whole extent, even when the transparent marker sits on the enum.
constexpr const char* kOneField = "#[error(transparent)] requires exactly one field";
constexpr const char* kStructSource = "transparent error struct can't contain #[source]";
constexpr const char* kVariantSource = "transparent variant can't contain #[source]";
constexpr const char* kDupFrom = "duplicate #[from] attribute";
constexpr const char* kDupSource = "duplicate #[source] attribute";
constexpr const char* kDupBacktrace = "duplicate #[backtrace] attribute";
constexpr const char* kTransparentField =
    "#[error(transparent)] needs to go outside the enum or struct, not on an individual field";
// Applies when both markers are present on different fields. The two on one field agree and are
// accepted.
constexpr const char* kFromNotSource = "#[from] is only supported on the source field, not any other field";
// With #[from] s: S, one backtrace field may stand beside the source, found by its type or by its
// marker. A second backtrace or a plain n: i32 is one field too many, and the blame goes to
// #[from].
constexpr const char* kExtra = "deriving From requires no fields other than source and backtrace";
// Reported at the field's whole type, not at its attribute or at the lifetime inside it.
constexpr const char* kLifetime =
    "non-static lifetimes are not allowed in the source of an error, because std::error::Error requires the "
    "source is dyn Error + 'static";
constexpr const char* kFieldDisplay =
    "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant";
// Expected once some variant has a display message of its own. An enum with no messages at all is
// valid, and a transparent variant does not count as a message, so its unmarked neighbours stay
// valid.
constexpr const char* kMissing = "missing #[error(\"...\")] display attribute";
// The later of the two variants is blamed, over its whole field including the #[from] attribute.
constexpr const char* kSameType = "cannot derive From because another variant has the same source type";

// One row of a table: an item's source and the single outcome expected from validating it.
struct Case {
  const char* src;
  const char* message;  // nullptr: valid
  // The source text the error covers. It is not read when message is null, so valid rows leave it
  // empty.
  const char* spans;
};

// Runs a table given as a pointer range. A mismatch does not stop the loop, so one run shows all
// the failing rows, each with its source.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // Builds the same form that outcome returns: kMissing with "B" becomes the message, then " @
    // B". Message and position are thus compared together.
    std::string want = c->message ? std::string(c->message) + " @ " + c->spans : "ok";
    EXPECT_EQ(outcome(c->src), want) << c->src;
  }
}

// Each message constant above appears in at least one row, so a new message needs a row here. The
// other tests cover the order of the rules and their limits.
TEST(Validate, EveryMessageAtItsSpan) {
  const Case cases[] = {
      {"#[from] struct E;", kFromNotHere, "#[from]"},
      {"#[source] struct E;", kSourceNotHere, "#[source]"},
      {"#[backtrace] struct E;", kBacktraceNotHere, "#[backtrace]"},
      {"#[error(\"x\")] #[error(transparent)] struct E(A);", kBoth, "#[error(\"x\")]"},
      {"#[error(transparent)] struct E(A, B);", kOneField, "#[error(transparent)]"},
      {"#[error(transparent)] struct E;", kOneField, "#[error(transparent)]"},
      {"enum E { #[error(transparent)] A }", kOneField, "#[error(transparent)] A"},
      {"#[error(transparent)] struct E(#[source] A);", kStructSource, "#[source]"},
      {"enum E { #[error(transparent)] A(#[source] X) }", kVariantSource, "#[source]"},
      {"struct E { #[from] a: A, #[from] b: B }", kDupFrom, "#[from]"},
      {"struct E(#[source] A, #[source] B);", kDupSource, "#[source]"},
      {"struct E { #[backtrace] a: A, #[backtrace] b: B }", kDupBacktrace, "#[backtrace]"},
      {"struct E { #[error(transparent)] a: A }", kTransparentField, "#[error(transparent)]"},
      {"struct E(#[from] A, #[source] B);", kFromNotSource, "#[from]"},
      {"struct E { #[from] s: S, n: i32 }", kExtra, "#[from]"},
      {"struct E<'a> { #[source] s: &'a X }", kLifetime, "&'a X"},
      {"struct E { #[error(\"x\")] a: A }", kFieldDisplay, "#[error(\"x\")]"},
      {"#[error(\"x\")] enum E { A, B }", nullptr, ""},
      {"enum E { #[error(\"a\")] A, B, C }", kMissing, "B"},
      {"enum E { #[error(\"a\")] A(#[from] X), #[error(\"b\")] B(#[from] X) }", kSameType, "#[from] X"},
  };
  check(std::begin(cases), std::end(cases));
}

// Where an item breaks two rules, the row fixes their order. A misplaced marker on the enum is
// reported before one on a variant, and the field count of a transparent item before a #[source]
// inside it.
TEST(Validate, PlacementAndTransparency) {
  const Case cases[] = {
      // Item-level markers win over everything else, in from, source, backtrace order.
      {"#[backtrace] #[source] #[from] #[error(\"x\")] struct E;", kFromNotHere, "#[from]"},
      {"#[backtrace] #[source] struct E;", kSourceNotHere, "#[source]"},
      {"#[source] enum E { #[from] A }", kSourceNotHere, "#[source]"},
      {"enum E { #[error(\"a\")] #[backtrace] A }", kBacktraceNotHere, "#[backtrace]"},
      {"#[from] #[error(transparent)] struct E(A, B);", kFromNotHere, "#[from]"},
      // Transparent items.
      {"#[error(transparent)] struct E(#[from] A);", nullptr, ""},
      {"#[error(transparent)] struct E { inner: Box<dyn std::error::Error + Send + Sync> }", nullptr, ""},
      {"#[error(transparent)] struct E(#[source] A, B);", kOneField, "#[error(transparent)]"},
      // An enum-level marker reaches every variant without a display of its own.
      {"#[error(transparent)] enum E { A(X), B(Y, Z) }", kOneField, "B(Y, Z)"},
      {"#[error(transparent)] enum E { #[error(\"b\")] B(Y, Z), A(X) }", nullptr, ""},
      {"#[error(transparent)] enum E { A { #[source] x: X } }", kVariantSource, "#[source]"},
      // An inherited display and the variant's own marker: the enum's attribute is blamed.
      {"#[error(\"x\")] enum E { #[error(transparent)] A(X) }", kBoth, "#[error(\"x\")]"},
      {"#[error(\"x\")] #[error(transparent)] enum E { A(X) }", kBoth, "#[error(\"x\")]"},
      // A transparent variant's whole extent includes its attributes and discriminant.
      {"enum E { #[error(transparent)] #[allow(x)] A(X, Y) = 1 }", kOneField, "#[error(transparent)] #[allow(x)] A(X, Y) = 1"},
  };
  check(std::begin(cases), std::end(cases));
}

// Rows that break two rules pin the order of the checks: the walk over the fields, then #[from]
// against #[source], the field count, the source's lifetimes, and last a display on a field. So
// #[from] &'a A beside a field B reports the extra field, not the lifetime.
TEST(Validate, FieldLists) {
  const Case cases[] = {
      // The fields a From conversion can fill: the source and one backtrace.
      {"struct E { #[from] s: S, bt: Backtrace }", nullptr, ""},
      {"struct E { #[from] s: S, #[backtrace] b: Option<Backtrace> }", nullptr, ""},
      {"struct E { #[from] s: S, #[backtrace] b: B, n: i32 }", kExtra, "#[from]"},
      {"struct E { #[from] s: S, a: Backtrace, b: Backtrace }", kExtra, "#[from]"},
      {"struct E { #[from] #[backtrace] s: S, b: Backtrace }", kExtra, "#[from]"},
      {"struct E { #[from] #[backtrace] s: S }", nullptr, ""},
      {"struct E(#[from] #[source] A);", nullptr, ""},
      {"struct E(#[source] A, #[from] B);", kFromNotSource, "#[from]"},
      // The walk stops at the first broken rule in field order.
      {"struct E { #[from] a: A, #[error(transparent)] b: B, #[from] c: C }", kTransparentField,
       "#[error(transparent)]"},
      {"struct E { #[from] #[error(transparent)] a: A, #[from] c: C }", kTransparentField, "#[error(transparent)]"},
      {"struct E { #[source] a: A, #[from] b: B, #[from] c: C }", kDupFrom, "#[from]"},
      // A mismatch is found only after the walk; the count after the mismatch.
      {"struct E(#[from] A, #[source] B, C);", kFromNotSource, "#[from]"},
      {"struct E<'a>(#[from] &'a A, B);", kExtra, "#[from]"},
      // A display on a field comes after every list-wide rule.
      {"struct E { #[error(\"x\")] #[from] a: A, #[from] b: B }", kDupFrom, "#[from]"},
      {"struct E<'a> { #[error(\"x\")] a: A, #[source] b: &'a B }", kLifetime, "&'a B"},
      {"enum E { #[error(\"v\")] V { #[source] a: A, #[error(\"x\")] b: B } }", kFieldDisplay, "#[error(\"x\")]"},
  };
  check(std::begin(cases), std::end(cases));
}

// For a reference, its own lifetime decides and the type behind it is not examined: &'static
// Wrap<'a> passes. An elided lifetime passes, while a written '_ counts as non-static. Generic
// arguments are followed to any depth shown here, as in Box<Vec<m::Inner<'a>>>.
TEST(Validate, SourceLifetimes) {
  const Case cases[] = {
      {"struct E { #[source] s: &'static X }", nullptr, ""},
      {"struct E { #[source] s: &X }", nullptr, ""},
      {"struct E<'a> { #[source] s: &'a mut X }", kLifetime, "&'a mut X"},
      {"struct E { #[source] s: &'_ X }", kLifetime, "&'_ X"},
      {"struct E<'a> { #[source] s: &'static Wrap<'a> }", nullptr, ""},
      {"struct E<'a> { #[from] s: Wrap<'a> }", kLifetime, "Wrap<'a>"},
      {"struct E { #[source] s: Wrap<'static, X> }", nullptr, ""},
      {"struct E<'a> { #[source] s: Box<Vec<m::Inner<'a>>> }", kLifetime, "Box<Vec<m::Inner<'a>>>"},
      {"struct E<'a> { #[source] s: Box<Vec<&'a X>> }", kLifetime, "Box<Vec<&'a X>>"},
      // Only the last segment's angle-bracketed arguments are looked at.
      {"struct E<'a> { #[source] s: Outer<'a>::Inner }", nullptr, ""},
      {"struct E<'a> { #[source] s: <X<'a> as Tr>::Out }", nullptr, ""},
      {"struct E<'a> { #[source] s: Box<dyn Fn(&'a X)> }", nullptr, ""},
      {"struct E<'a> { #[source] s: Box<dyn std::error::Error + 'a> }", nullptr, ""},
      {"struct E<'a> { #[source] s: (Wrap<'a>,) }", nullptr, ""},
      {"struct E<'a> { #[source] s: Wrap<Item = &'a X> }", nullptr, ""},
      // A source by name alone is not the user's request; it is exempt.
      {"struct E<'a> { source: &'a X }", nullptr, ""},
      // A marked source beats a from field for this check.
      {"struct E<'a> { #[source] #[from] s: Wrap<'a> }", kLifetime, "Wrap<'a>"},
  };
  check(std::begin(cases), std::end(cases));
}

// The order is each variant's own faults, then missing displays, then equal source types. One
// Option layer is removed before comparing, so Option<Option<X>> is compared as Option<X> and
// differs from X. A #[source] field without #[from] takes no part in the comparison.
TEST(Validate, Enums) {
  const Case cases[] = {
      {"enum E {}", nullptr, ""},
      {"enum E { A, B }", nullptr, ""},
      {"enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }", nullptr, ""},
      {"enum E { #[error(transparent)] A(X), B(Y) }", nullptr, ""},
      {"enum E { #[error(transparent)] A(X), #[error(\"b\")] B(Y), C }", kMissing, "C"},
      {"enum E { A, #[error(\"b\")] B }", kMissing, "A"},
      // A variant's own faults come before its missing display.
      {"enum E { #[error(\"a\")] A, B(#[from] X, #[from] Y) }", kDupFrom, "#[from]"},
      {"enum E { #[error(\"a\")] A, #[source] B }", kSourceNotHere, "#[source]"},
      // Every variant is checked before any two are compared.
      {"enum E { #[error(\"a\")] A(#[from] X), #[error(\"b\")] B(#[from] X), C }", kMissing, "C"},
      {"#[error(\"e\")] enum E { A(#[from] X), B { #[from] src: X, bt: Backtrace } }", kSameType,
       "#[from] src: X"},
      // Types are compared by their printed text.
      {"#[error(\"e\")] enum E { A(#[from] io::Error), B(#[from] io :: Error) }", kSameType, "#[from] io :: Error"},
      {"#[error(\"e\")] enum E { A(#[from] Vec<Vec<u8>>), B(#[from] Vec<Vec<u8> >) }", kSameType,
       "#[from] Vec<Vec<u8> >"},
      {"#[error(\"e\")] enum E { A(#[from] io::Error), B(#[from] std::io::Error) }", nullptr, ""},
      // An `Option<X>` field converts from `X`: it is compared as `X`.
      {"#[error(\"e\")] enum E { A(#[from] X), B(#[from] Option<X>), C(#[source] X) }", kSameType,
       "#[from] Option<X>"},
      {"#[error(\"e\")] enum E { A(#[from] Option<io::Error>), B(#[from] io :: Error) }", kSameType,
       "#[from] io :: Error"},
      {"#[error(\"e\")] enum E { A(#[from] Option<X>), B { #[from] x: std::option::Option<X> } }", kSameType,
       "#[from] x: std::option::Option<X>"},
      {"#[error(\"e\")] enum E { A(#[from] Option<X>), B(#[from] Option<Y>), C(#[from] Y) }", kSameType,
       "#[from] Y"},
      {"#[error(\"e\")] enum E { A(#[from] Option<X>), B(#[from] X), C(#[source] Option<X>) }", kSameType,
       "#[from] X"},
      // Only the type that From converts from counts; a wrapper is another type.
      {"#[error(\"e\")] enum E { A(#[from] X), B(#[from] Box<Option<X>>), C(#[from] Option<Option<X>>) }",
       nullptr, ""},
  };
  check(std::begin(cases), std::end(cases));
}

// Calls the type check directly, since validate applies it just to marked sources. Arrays, raw
// pointers and function types give false even with 'a inside, because the check does not descend
// into them.
TEST(Validate, ContainsNonStaticLifetimeOnItsOwn) {
  struct TypeCase {
    const char* ty;
    bool expected;
  } cases[] = {
      {"&'a T", true}, {"&T", false}, {"&'static T", false}, {"Cow<'a, str>", true}, {"a::B<'static>", false},
      {"Vec<Cow<'a, str>>", true}, {"[&'a T; 1]", false}, {"*const &'a T", false}, {"fn(&'a T)", false},
  };
  for (const TypeCase& c : cases) {
    // The field has no marker and validate is not called, so the result depends on the type alone.
    auto p = test::parse_model(std::string("struct E<'a> { f: ") + c.ty + " }");
    // Must stop the test here: after a failed parse the item has no fields, and reading fields[0]
    // below would be out of bounds.
    ASSERT_TRUE(p->ok) << c.ty;
    EXPECT_EQ(contains_non_static_lifetime(p->item, p->item.fields[0].ty), c.expected) << c.ty;
  }
}

}  // namespace
}  // namespace faultry
