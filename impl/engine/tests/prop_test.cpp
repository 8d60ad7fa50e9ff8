// Field roles: which field is the source, the From field and the backtrace, the
// span generated source code carries, and the three enum-wide questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/prop.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// Renders a role lookup as text for the expected strings: a named field gives its identifier, a
// positional one its index, so the second field of a tuple struct becomes "1". Null means no field
// has the role and gives "-", which can't collide with either form.
std::string member_name(const Field* f) {
  if (f == nullptr) return "-";
  return f->member.named ? test::str(f->member.ident.text) : std::to_string(f->member.index);
}

// The last path segment decides: any prefix is accepted, even a qualified `<X as Tr>::`, but
// `Backtrace::Inner` fails. Empty angle brackets count as no arguments, while a type or lifetime
// argument, parentheses or any wrapping type makes the answer false.
TEST(Roles, TypeIsBacktrace) {
  struct Case {
    const char* ty;
    bool expected;
  } cases[] = {
      {"Backtrace", true},
      {"std::backtrace::Backtrace", true},
      {"::other::Backtrace", true},
      {"<X as Tr>::Backtrace", true},
      {"Backtrace<>", true},
      {"Backtrace<T>", false},
      {"Backtrace<'a>", false},
      {"Backtrace()", false},
      {"&Backtrace", false},
      {"Option<Backtrace>", false},
      {"Box<Backtrace>", false},
      {"std::backtrace::Backtrace::Inner", false},
      {"(Backtrace)", false},
      {"(Backtrace,)", false},
      {"[Backtrace; 1]", false},
      {"backtrace", false},
      {"Backtraces", false},
      {"dyn Backtrace", false},
  };
  for (const Case& c : cases) {
    auto p = test::parse_model(std::string("struct E { f: ") + c.ty + " }");
    // Stops the whole test on a parse failure, because the checks below index `fields[0]`.
    ASSERT_TRUE(p->ok) << c.ty;
    EXPECT_EQ(type_is_backtrace(p->item, p->item.fields[0].ty), c.expected) << c.ty;
    // No case carries a `#[backtrace]` attribute, so the field query has to reach the same answer
    // from the type alone.
    EXPECT_EQ(field_is_backtrace(p->item, p->input.struct_.fields[0]), c.expected) << c.ty;
  }
}

// An attribute beats the name `source`, and between `#[source]` and `#[from]` the earlier field
// wins. Likewise `#[backtrace]` beats a field recognised by its type, and of two such types the
// first is taken.
TEST(Roles, FieldListQueries) {
  struct Case {
    const char* src;
    const char* roles;  // "source from backtrace distinct", `-` for none
  } cases[] = {
      // The name `source` alone makes a source, whatever the type.
      {"struct E { source: i32 }", "source - - -"},
      {"struct E { source: io::Error, #[source] cause: io::Error }", "cause - - -"},
      {"struct E { source: A, #[from] b: B }", "b b - -"},
      // Whichever attribute comes first.
      {"struct E { #[source] a: A, #[from] b: B }", "a b - -"},
      {"struct E { #[from] a: A, #[source] b: B }", "a a - -"},
      // Positional fields become a role only through the attribute or the type.
      {"struct E(io::Error, Backtrace);", "- - 1 1"},
      {"struct E(io::Error, String);", "- - - -"},
      {"struct E(#[source] io::Error);", "0 - - -"},
      {"struct E { #[source] s: S, trace: Option<Backtrace> }", "s - - -"},
      {"struct E { #[source] s: S, #[backtrace] trace: Option<Backtrace> }", "s - trace trace"},
      {"struct E { a: Backtrace, #[backtrace] b: B }", "- - b b"},
      {"struct E { a: Backtrace, b: std::backtrace::Backtrace }", "- - a a"},
      // The converted field is not captured a second time.
      {"struct E { #[from] #[backtrace] s: S }", "s s s -"},
      {"struct E { #[from] s: S, bt: Backtrace }", "s s bt bt"},
      {"struct E;", "- - - -"},
  };
  for (const Case& c : cases) {
    auto p = test::parse_model(c.src);
    ASSERT_TRUE(p->ok) << c.src;
    const Vector<Field>& fields = p->input.struct_.fields;
    // Kept as a pointer because the two-argument overload below takes the backtrace and From
    // fields already looked up.
    const Field* bt = backtrace_field(p->item, fields);
    std::string got = member_name(source_field(fields)) + " " + member_name(from_field(fields)) + " " +
                      member_name(bt) + " " + member_name(distinct_backtrace_field(p->item, fields));
    EXPECT_EQ(got, c.roles) << c.src;
    // Compares addresses, so both overloads must find the very same field or both give null. With
    // `#[from] #[backtrace] s` the two roles share one field and both return null.
    EXPECT_EQ(distinct_backtrace_field(bt, from_field(fields)), distinct_backtrace_field(p->item, fields)) << c.src;
  }
}

// The span comes from `#[source]` if present, in either attribute order, then from `#[from]`, then
// from the member's own name.
TEST(Roles, SourceSpan) {
  struct Case {
    const char* src;
    const char* at;  // the text the first field's source span covers
    // Columns count from 1: `struct E { ` takes 11 characters and `#[` two more, so the
    // attribute's word starts at 14.
    size_t column;   // and where it starts
  } cases[] = {
      {"struct E { #[from] #[source] s: S }", "source", 22},
      {"struct E { #[source] #[from] s: S }", "source", 14},
      {"struct E { #[from] s: S }", "from", 14},
      {"struct E { source: S }", "source", 12},
  };
  for (const Case& c : cases) {
    auto p = test::parse_model(c.src);
    ASSERT_TRUE(p->ok) << c.src;
    SpanId s = source_span(p->item, p->input.struct_.fields[0]);
    EXPECT_EQ(p->text(s), c.at) << c.src;
    EXPECT_EQ(p->column(s), c.column) << c.src;
  }
  // A positional member carries the span of its list's format literal.
  auto p = test::parse_model("#[error(\"x {0}\")] struct E(S);");
  ASSERT_TRUE(p->ok);
  // The span covers the whole literal with its quotes, not just the `{0}` inside it.
  EXPECT_EQ(p->text(source_span(p->item, p->input.struct_.fields[0])), "\"x {0}\"");
}

// One variant with a format string is enough for display, but `transparent` on one of two variants
// is not. An enum without variants also counts as having display. For source, a single transparent
// variant suffices.
TEST(Roles, EnumQueries) {
  struct Case {
    const char* src;
    const char* answers;  // has_source has_display has_backtrace
  } cases[] = {
      {"enum E {}", "- display -"},
      {"enum E { A, B }", "- - -"},
      {"enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }", "source display -"},
      {"enum E { #[error(transparent)] A(X), B(Y) }", "source - -"},
      {"#[error(transparent)] enum E { A(X) }", "source display -"},
      {"enum E { A, #[error(\"b\")] B }", "- display -"},
      {"#[error(\"x\")] enum E { A(#[source] X), B { bt: Backtrace } }", "source display backtrace"},
      {"enum E { A { source: X }, B(#[backtrace] Y) }", "source - backtrace"},
  };
  for (const Case& c : cases) {
    auto p = test::parse_model(c.src);
    ASSERT_TRUE(p->ok) << c.src;
    const Enum& e = p->input.enum_;
    // Each answer keeps its position, with "-" for no, so a mismatch shows which of the three
    // queries differs.
    std::string got = std::string(enum_has_source(e) ? "source" : "-") + " " +
                      (enum_has_display(e) ? "display" : "-") + " " + (enum_has_backtrace(e) ? "backtrace" : "-");
    EXPECT_EQ(got, c.answers) << c.src;
  }
}

}  // namespace
}  // namespace faultry
