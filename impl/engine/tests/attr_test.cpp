// Helper attributes of one attribute list: what each accepted form stores, and the
// exact message and location of each malformed or duplicated one.
#include <gtest/gtest.h>

#include <string>

#include "model/attr.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// The stored attributes, one slot after the other.
std::string render(const test::ParsedItem& p, const Attrs& a) {
  std::string out;
  if (a.display) {
    out += "display " + test::str(a.display->format_literal.text()) + " [" + to_std(print_tokens(a.display->arguments)) + "]";
    out += a.display->uses_write_macro ? " write!" : " write_str";
    out += " on " + p.text(a.display->attribute) + "; ";
  }
  if (a.transparent) {
    out += "transparent at " + p.text(a.transparent->keyword_span) + " on " + p.text(a.transparent->attribute) + "; ";
  }
  out += "source " + p.text(a.source_attr) + "; backtrace " + p.text(a.backtrace_attr) + "; from " + p.text(a.from_attr);
  return out;
}

TEST(Attrs, AcceptedForms) {
  struct Case {
    const char* attrs;
    const char* stored;
  } cases[] = {
      {"#[error(\"x\")]", "display \"x\" [] write_str on #[error(\"x\")]; source -; backtrace -; from -"},
      // One trailing comma is no argument at all.
      {"#[error(\"x\",)]", "display \"x\" [] write_str on #[error(\"x\",)]; source -; backtrace -; from -"},
      {"#[error(\"x\", .0)]", "display \"x\" [, _0] write! on #[error(\"x\", .0)]; source -; backtrace -; from -"},
      {"#[error(\"x\", y,)]", "display \"x\" [, y ,] write! on #[error(\"x\", y,)]; source -; backtrace -; from -"},
      // Brackets and braces read like parentheses.
      {"#[error[\"x\", .a]]", "display \"x\" [, a] write! on #[error[\"x\", .a]]; source -; backtrace -; from -"},
      {"#[error{r\"x\"}]", "display r\"x\" [] write_str on #[error{r\"x\"}]; source -; backtrace -; from -"},
      {"#[error(transparent)]",
       "transparent at transparent on #[error(transparent)]; source -; backtrace -; from -"},
      // Both forms are stored; rejecting the pair is validation's job.
      {"#[error(transparent)] #[error(\"x\")]",
       "display \"x\" [] write_str on #[error(\"x\")]; transparent at transparent on #[error(transparent)]; "
       "source -; backtrace -; from -"},
      {"#[source] #[backtrace] #[from]", "source #[source]; backtrace #[backtrace]; from #[from]"},
      // A non-bare `from` belongs to someone else and never counts as a duplicate.
      {"#[from(into)] #[from = \"x\"] #[from] #[from(y)]", "source -; backtrace -; from #[from]"},
      // Only a path that is exactly one of the four plain identifiers counts.
      {"/// doc #[error]\n#[doc = \"x\"] #[serde(source)] #[a::error] #[error::x] #[::from] #[r#error] #[Error]",
       "source -; backtrace -; from -"},
  };
  for (const Case& c : cases) {
    auto p = test::parse_item(std::string(c.attrs) + " struct S;");
    Result<Attrs> attrs = get_attrs(p->item, p->item.attrs, test::texts());
    ASSERT_TRUE(attrs.ok()) << c.attrs << ": " << attrs.error().message;
    EXPECT_EQ(render(*p, attrs.value()), c.stored) << c.attrs;
  }
}

TEST(Attrs, Failures) {
  struct Case {
    const char* attrs;
    const char* message;
    const char* at;  // the source text the error spans
  } cases[] = {
      {"#[error]", "expected attribute arguments in parentheses: #[error(...)]", "error"},
      {"#[error = \"x\"]", "expected parentheses: #[error(...)]", "="},
      {"#[error()]", "unexpected end of input, expected string literal or `transparent`", ")"},
      {"#[error[]]", "unexpected end of input, expected string literal or `transparent`", "]"},
      {"#[error(42)]", "expected string literal or `transparent`", "42"},
      {"#[error(b\"x\")]", "expected string literal or `transparent`", "b\"x\""},
      {"#[error(r#transparent)]", "expected string literal or `transparent`", "r#transparent"},
      {"#[error(Transparent)]", "expected string literal or `transparent`", "Transparent"},
      {"#[error((\"x\"))]", "expected string literal or `transparent`", "(\"x\")"},
      {"#[error(transparent, \"x\")]", "unexpected token", ","},
      {"#[error(transparent)] #[error( transparent )]", "duplicate #[error(transparent)] attribute",
       "#[error( transparent )]"},
      // The duplicate is found before the stray token.
      {"#[error(transparent)] #[error( transparent x)]", "duplicate #[error(transparent)] attribute",
       "#[error( transparent x)]"},
      {"#[error(\"a\")] #[error(\"b\")]", "only one #[error(...)] attribute is allowed", "#[error(\"b\")]"},
      // An error inside the later attribute's arguments wins over the duplicate.
      {"#[error(\"a\")] #[error(\"b\", .1u8)]", "expected unsuffixed integer", "1u8"},
      {"#[error(\"a\", f(.4294967296))]", "number too large to fit in target type", "4294967296"},
      {"#[source(x)]", "unexpected token in attribute", "("},
      {"#[source = x]", "unexpected token in attribute", "="},
      {"#[backtrace[]]", "unexpected token in attribute", "["},
      {"#[backtrace = 1]", "unexpected token in attribute", "="},
      {"#[source] #[ source ]", "duplicate #[source] attribute", "#[ source ]"},
      {"#[backtrace] #[ backtrace ]", "duplicate #[backtrace] attribute", "#[ backtrace ]"},
      {"#[from] #[ from ]", "duplicate #[from] attribute", "#[ from ]"},
      // The first problem in written order is the one reported.
      {"#[source(x)] #[error]", "unexpected token in attribute", "("},
  };
  for (const Case& c : cases) {
    auto p = test::parse_item(std::string(c.attrs) + " struct S;");
    Result<Attrs> attrs = get_attrs(p->item, p->item.attrs, test::texts());
    ASSERT_FALSE(attrs.ok()) << c.attrs;
    EXPECT_EQ(attrs.error().message, c.message) << c.attrs;
    EXPECT_EQ(p->text(attrs.error().start, attrs.error().end), c.at) << c.attrs;
  }
}

}  // namespace
}  // namespace faultry
