// The rewrite of placeholders that name fields, and the explicitly named
// arguments it must not duplicate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/fmt.hpp"
#include "model/ast.hpp"
#include "model/display.hpp"
#include "syntax/literal.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// Stamped on the literal before the rewrite, so that the tests can check that the tokens it adds
// carry the literal's span.
constexpr SpanId kLiteralSpan = 900;

using test::lex_tokens;

// Joins the names with single spaces in the order they are stored; the separator is empty only
// while s is. The tables can then compare one string, such as "x y".
std::string names_text(const FmtArguments& args) {
  std::string s;
  for (uint32_t i = 0; i < args.explicit_names.size(); ++i) (s += s.empty() ? "" : " ") += args.explicit_names[i];
  return s;
}

// An argument substituted by a macro (`$e:expr`) is one invisible group; what
// it holds is no argument list, even when the tolerant reading decides.
TEST(ExplicitNamedArgs, InvisibleGroupsAreOneTree) {
  // With the empty tail the list can be parsed; the dangling `+` of the second tail makes it
  // unparsable and forces the tolerant reading. Either way `y = 1` sits inside the group, so x has
  // to be the only name found.
  for (const char* tail : {"", " + ,"}) {
    TokenStream args = lex_tokens(", x =");
    push_group(args, Delim::None, 1, lex_tokens("f ( ) , y = 1"));
    args.append(lex_tokens(tail));
    EXPECT_EQ(names_text(explicit_named_args(args)), "x") << tail;
  }
}

// A name counts only directly after a comma that separates arguments and directly before a single
// `=`. In `f::<A, B = C>()` the comma belongs to the generic arguments, so B is not a name, and `a
// == b` is a comparison. A repeated name is listed once, and a raw one keeps its `r#`.
TEST(ExplicitNamedArgs, FindsOnlyNameEqualsAtTheStartOfAnArgument) {
  struct Case {
    // Starts with a comma because these are the tokens that follow the format literal.
    const char* arguments;
    const char* names;
  } cases[] = {
      {", x = a , y = 2", "x y"},
      {", a == b", ""},
      {", a", ""},
      {", x = 1 ,", "x"},
      {", f::<A, B = C>()", ""},
      {", |a, b = 1| a", ""},
      {", x = 1 y = 2", "x"},  // the comma is missing: the tolerant reading decides
      {", type = 1", "type"},
      {", r#type = 1 , r#x = 2", "r#type r#x"},
      {", x = 1 , x = 2", "x"},
      {", x = if c { y } else { z } , w = 3", "x w"},
      {", x = a == b , y = c", "x y"},
      {", x = (a, b = c) , y = 1", "x y"},
      {", x = S { a: 1 } , y = 1", "x y"},
      {", x = 1 + , y = 2", "x y"},  // unparsable: the tolerant reading still finds both
      {", x =", "x"},
      {"", ""},
      {",", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names_text(explicit_named_args(lex_tokens(c.arguments))), c.names) << c.arguments;
  }
}

// A field list written as "a r#b" (named) or "0 1" (positional).
Vector<Field> make_fields(const std::string& list) {
  // A field's place in this list is the index that the bounds refer to: with "b a", b is 0 and a
  // is 1.
  Vector<Field> fields;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find(' ', i);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(i, end - i);
    // After the last word this steps one past the size, which ends the loop. Two spaces in a row
    // give an empty word, skipped below.
    i = end + 1;
    if (word.empty()) continue;
    Field f;
    if (word[0] >= '0' && word[0] <= '9') {
      f.member.index = static_cast<uint32_t>(std::stoul(word));
    } else {
      f.member.named = true;
      // The prefix becomes a flag and is cut from the text, so `r#b` is stored as raw with the
      // text `b`. The rewrite can thus tell the fields `type` and `r#type` apart.
      f.member.ident.raw = word.rfind("r#", 0) == 0;
      // word is gone after this iteration while the field lives on, so its text is put in the pool
      // the tests share.
      f.member.ident.text = test::texts().add(from_std(f.member.ident.raw ? word.substr(2) : word));
    }
    fields.push_back(f);
  }
  return fields;
}

// bounds_text indexes this by the value of the enum, so the names have to stay in the order of
// Trait's enumerators.
const char* const kTraitNames[] = {"Debug", "Display", "Octal", "LowerHex", "UpperHex",
                                   "Pointer", "Binary", "LowerExp", "UpperExp"};

// Prints the bounds in their stored order, which is not the order of the placeholders: `{x} {x:?}`
// gives "0 Debug, 0 Display".
std::string bounds_text(const FormatBounds& bounds) {
  std::string s;
  for (const FormatBound& b : bounds) {
    if (!s.empty()) s += ", ";
    s += std::to_string(b.index) + " " + kTraitNames[static_cast<int>(b.trait)];
  }
  return s;
}

Display make_display(const std::string& literal, const std::string& arguments) {
  Display d;
  TokenStream lit = lex_tokens(literal);
  // A literal that lexes to anything but one token is a mistake in the table. EXPECT does not stop
  // the test, so the next line still has to guard against an empty stream.
  EXPECT_EQ(lit.size(), 1u) << literal;
  if (!lit.empty()) d.format_literal = lit.toks[0];
  d.format_literal.span = kLiteralSpan;
  d.arguments = lex_tokens(arguments);
  // Arguments alone already call for the write macro; without them the flag starts false and it is
  // up to expand_shorthand to set it.
  d.uses_write_macro = !d.arguments.empty();
  return d;
}

// For `{0} and {1:?}` the numbers become `_0` and `_1`, since an argument name cannot be a number,
// and each is passed as a named argument. The plain `{0}` goes through as_display and asks for
// Display on field 0; `{1:?}` passes the field itself and asks for Debug on field 1. A name
// already given, as in `, x = 1`, is not added again, though its bound is still recorded.
TEST(ExpandShorthand, RewritesPlaceholdersThatNameFields) {
  struct Case {
    const char* fields;
    const char* literal;  // as written in the source
    const char* arguments;
    // The token's text, not the string's value: a raw string comes back as an ordinary one with
    // its quotes escaped.
    const char* new_literal;
    const char* new_arguments;
    // The field's index and the trait it must implement. A placeholder that names no field, such
    // as `{other}`, adds none.
    const char* bounds;
    bool as_display;
  } cases[] = {
      {"code", R"("error {code}")", "", R"("error {code}")", ", code = code . as_display ( )", "0 Display", true},
      {"0 1", R"("{0} and {1:?}")", "", R"("{_0} and {_1:?}")", ", _0 = _0 . as_display ( ) , _1 = _1",
       "0 Display, 1 Debug", true},
      {"x", R"("{x:#x}")", "", R"("{x:#x}")", ", x = x", "0 LowerHex", false},
      {"x", R"("{x:08b}")", "", R"("{x:08b}")", ", x = x", "0 Binary", false},
      {"x", R"("{x:>8}")", "", R"("{x:>8}")", ", x = x", "0 Display", false},
      {"x", R"("{x:}")", "", R"("{x:}")", ", x = x", "0 Display", false},
      {"x", R"("{x:o}{x:X}{x:p}{x:e}{x:E}")", "", R"("{x:o}{x:X}{x:p}{x:e}{x:E}")", ", x = x",
       "0 Octal, 0 UpperHex, 0 Pointer, 0 LowerExp, 0 UpperExp", false},
      {"x", R"("{{x}}")", "", R"("{{x}}")", "", "", false},
      {"x", R"("a}}b")", "", R"("a}}b")", "", "", false},
      {"x", R"("{} {:?}")", ", 1 , 2", R"("{} {:?}")", ", 1 , 2", "", false},
      {"a b", R"("{0}")", ", 5", R"("{0}")", ", 5", "", false},
      {"0", R"("{1} {0}")", ", 7", R"("{1} {_0}")", ", 7 , _0 = _0 . as_display ( )", "0 Display", true},
      {"x", R"("{x} {x:?}")", "", R"("{x} {x:?}")", ", x = x . as_display ( )", "0 Debug, 0 Display", true},
      {"x", R"("{x}")", ", x = 1", R"("{x}")", ", x = 1", "0 Display", false},
      {"x", R"("{y} {x}")", ", y ,", R"("{y} {x}")", ", y , y = y , x = x . as_display ( )", "0 Display", true},
      {"r#type", R"("{r#type}")", "", R"("{r_type}")", ", r_type = r#type . as_display ( )", "0 Display",
       true},
      {"type", R"("{r#type}")", "", R"("{r_type}")", ", r_type = r#type", "", false},
      {"x", R"("{other}")", "", R"("{other}")", ", other = other", "", false},
      {"x", R"("{other:?} {other}")", "", R"("{other:?} {other}")", ", other = other", "", false},
      {"y", R"("{x")", "", R"("{x")", ", x = x", "", false},
      {"b a", R"("{a:?}{b}")", "", R"("{a:?}{b}")", ", a = a , b = b . as_display ( )", "0 Display, 1 Debug",
       true},
      {"x", R"("{x}\n\"{{")", "", R"("{x}\n\"{{")", ", x = x . as_display ( )", "0 Display", true},
      {"x", R"(r#"{x} "q""#)", "", R"("{x} \"q\"")", ", x = x . as_display ( )", "0 Display", true},
      {"x", R"("{ x} {:x} {é}")", "", R"("{ x} {:x} {é}")", "", "", false},
      {"x", R"("{x.y}")", "", R"("{x.y}")", ", x = x", "0 Display", false},
      {"0", R"("{00}")", "", R"("{_0}")", ", _0 = _0 . as_display ( )", "0 Display", true},
      {"a", R"("{4294967295}")", "", R"("{4294967295}")", "", "", false},
      // A name that goes on past ASCII is left to the format macro's own capture.
      {"größe x", R"("{größe} {x}")", "", R"("{größe} {x}")", ", x = x . as_display ( )", "1 Display", true},
      {"x", R"("{xé:?}")", "", R"("{xé:?}")", "", "", false},
  };
  for (const Case& c : cases) {
    Display d = make_display(c.literal, c.arguments);
    // Taken before the rewrite, which appends to the arguments; the loop at the end checks the
    // spans from this position on.
    size_t old_size = d.arguments.size();
    expand_shorthand(d, make_fields(c.fields), test::texts());
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(d.format_literal.text(), c.new_literal);
    EXPECT_EQ(d.format_literal.span, kLiteralSpan);
    EXPECT_EQ(print_tokens(d.arguments), c.new_arguments);
    EXPECT_EQ(bounds_text(d.format_bounds), c.bounds);
    EXPECT_EQ(d.uses_as_display, c.as_display);
    // Holds even for `{{x}}`, which has neither placeholders nor arguments: only the format macro
    // turns the doubled braces into single ones.
    EXPECT_TRUE(d.uses_write_macro);
    for (size_t i = old_size; i < d.arguments.size(); ++i) EXPECT_EQ(d.arguments.toks[i].span, kLiteralSpan);
  }
}

// A format string the rewrite cannot read is left for the compiler's format macro
// to reject: everything stays as it was, except that the macro must be used.
TEST(ExpandShorthand, LeavesMalformedFormatStringsAlone) {
  // 4294967296 is 2^32, one more than a 32-bit index can hold, while the 4294967295 of the table
  // above is still read. In `{x} {` the first placeholder is good, yet nothing may be kept from
  // it: the rewrite applies as a whole or not at all.
  struct Case {
    const char* literal;
    const char* arguments;
  } cases[] = {
      {R"("value {")", ""},       {R"("{4294967296}")", ""}, {R"("{99999999999999999999}")", ", 1"},
      {R"("{x")", ""},            {R"("{x:?")", ", 1"},      {R"("{x} {")", ""},
      {R"("{r#}")", ""},          {R"("{r#1}")", ""},        {R"("{r#self}")", ""},
      {R"("{r#_}")", ""},         {R"("{r#crate} {x}")", ""},
  };
  for (const Case& c : cases) {
    Display d = make_display(c.literal, c.arguments);
    // make_display sets this for the rows with arguments; clearing it means that the true expected
    // below can only come from expand_shorthand.
    d.uses_write_macro = false;
    // A bound on field 3, which the one-field list does not have, put there beforehand: it shows
    // that a failed rewrite neither clears earlier bounds nor adds its own.
    insert_bound(d.format_bounds, 3, Trait::Octal);
    std::string old_args = to_std(print_tokens(d.arguments));
    expand_shorthand(d, make_fields("x"), test::texts());
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(d.format_literal.text(), c.literal);
    EXPECT_EQ(print_tokens(d.arguments), old_args);
    EXPECT_EQ(bounds_text(d.format_bounds), "3 Octal");
    EXPECT_FALSE(d.uses_as_display);
    EXPECT_TRUE(d.uses_write_macro);
  }
}

TEST(ExpandShorthand, PlainTextKeepsTheWriteStrForm) {
  Display d = make_display(R"("plain text")", "");
  expand_shorthand(d, make_fields("x"), test::texts());
  // With no brace in the text there is nothing to format or unescape, so the flag keeps the false
  // that make_display gave it.
  EXPECT_FALSE(d.uses_write_macro);
  EXPECT_EQ(d.format_literal.text(), R"("plain text")");
  EXPECT_TRUE(d.arguments.empty());
}

// Whatever the format string, the rewrite ends with a readable literal, and every
// token it adds carries the literal's span.
TEST(ExpandShorthand, AnyFormatStringGivesAReadableLiteral) {
  // Braces, colons and the characters of names, numbers and specs make placeholders likely; the
  // backslash and the quote test the escaping.
  const char alphabet[] = "{}:#?x0r_9 \\\"";
  uint64_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    // The length is read once, before the state moves on: 12345 % 10 + 1 makes the first string 6
    // characters long.
    for (int i = static_cast<int>(state % 10) + 1; i > 0; --i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // The array's size counts the terminating zero, which is left out of the choice.
      value += alphabet[(state >> 33) % (sizeof(alphabet) - 1)];
    }
    Display d;
    d.format_literal.kind = TokKind::Literal;
    // value is the content of the string, not source text, so it is turned into a literal first; a
    // bare quote in it would otherwise end the token early.
    d.format_literal.set_text(test::texts().add(string_literal_text(from_std(value))));
    d.format_literal.span = kLiteralSpan;
    expand_shorthand(d, make_fields("x r 0"), test::texts());
    std::string read_back;
    // Only readability is checked, not equality with value, because the rewrite may rename
    // placeholders, for example `{0}` to `{_0}`.
    EXPECT_TRUE(syntax::string_literal_value(d.format_literal, read_back)) << value;
    for (const Token& t : d.arguments.toks) EXPECT_EQ(t.span, kLiteralSpan) << value;
  }
}

// Many placeholders before one distant `}` must not rescan the text each time.
TEST(ExpandShorthand, ManyPlaceholdersStayLinear) {
  std::string literal = "\"";
  // Looking for the closing brace from each of the 50000 openings would cover about 75000
  // characters on average, some 3.75 billion steps in all.
  for (int i = 0; i < 50000; ++i) literal += "{x:";
  literal += "}\"";
  Display d = make_display(literal, "");
  expand_shorthand(d, make_fields("x"), test::texts());
  // The name is passed once, however often `{x:` occurs, and its bound is recorded once as well.
  EXPECT_EQ(print_tokens(d.arguments), ", x = x");
  EXPECT_EQ(bounds_text(d.format_bounds), "0 Display");
}

}  // namespace
}  // namespace faultry
