// The lexer against what the compiler's proc_macro interface would deliver.
#include "cli/lex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using faultry::Delim;
using faultry::Lexed;
using faultry::LineSpan;
using faultry::SpanId;
using faultry::TokKind;
using faultry::Token;

// Delimiters other than the three tested here print as `<`, which is also how a less-than sign
// prints, so a dump alone cannot tell such a group from `<` punctuation. close_char mirrors this
// with `>`.
char open_char(Delim d) { return d == Delim::Paren ? '(' : d == Delim::Brace ? '{' : d == Delim::Bracket ? '[' : '<'; }
char close_char(Delim d) { return d == Delim::Paren ? ')' : d == Delim::Brace ? '}' : d == Delim::Bracket ? ']' : '>'; }

// Tokens separated by one space, except that a joint punctuation is glued to
// what follows it: `a :: b` is `a`, joint `:`, alone `:`, `b`.
std::string dump(const Lexed& lexed) {
  // A space follows each token that is not a joint punctuation, delimiters included. In `x->y` the
  // `-` is joint and the `>` is alone, which gives `x -> y`.
  std::string s;
  for (const Token& t : lexed.tokens.toks) {
    switch (t.kind) {
      // The text of a raw identifier does not hold its `r#`, so the prefix is put back from the
      // flag. The inner `+=` runs first and returns `s`, to which the name is then appended.
      case TokKind::Ident: (s += t.raw ? "r#" : "") += t.text(); break;
      case TokKind::Literal: s += t.text(); break;
      case TokKind::Punct: s += t.ch; break;
      case TokKind::Open: s += open_char(t.delim); break;
      case TokKind::Close: s += close_char(t.delim); break;
    }
    if (!(t.kind == TokKind::Punct && t.joint)) s += ' ';
  }
  // Only the separator after the last token is dropped. No tokens at all leave an empty string,
  // which the guard keeps away from `back()`.
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string where(const Lexed& lexed, SpanId id) {
  // An id outside the table prints as `?`, so a wrong span shows up as a failed comparison and not
  // as a read past the end.
  if (id >= lexed.spans.size()) return "?";
  const LineSpan& p = lexed.spans[id];
  // The end column is exclusive and both columns start at 1: `ab` at the start of a file is
  // `1:1-1:3`.
  return std::to_string(p.line) + ":" + std::to_string(p.column) + "-" + std::to_string(p.end_line) + ":" +
         std::to_string(p.end_column);
}

// One entry per token: its span, and for a group's Open the whole span then the
// opening delimiter's span.
std::vector<std::string> spans(const Lexed& lexed) {
  std::vector<std::string> out;
  for (const Token& t : lexed.tokens.toks) {
    std::string s = where(lexed, t.span);
    // For `(c)` at column 4 the Open gives `1:4-1:7 1:4-1:5`, while the Close has just its own
    // `1:6-1:7`.
    if (t.kind == TokKind::Open) s += " " + where(lexed, t.open_span);
    out.push_back(s);
  }
  return out;
}

struct TokCase {
  const char* source;
  const char* tokens;
};

const TokCase kTokenCases[] = {
    // punctuation: joint only when punctuation follows immediately
    {"a::b", "a :: b"},
    {"a : : b", "a : : b"},
    {"x->y => z", "x -> y => z"},
    {"a..=b ..", "a ..= b .."},
    {"+/* gap */= +()", "+ = + ( )"},
    {"#![x] #[y]", "#! [ x ] # [ y ]"},
    {"$x @ ? ~ ^ % ;", "$ x @ ? ~ ^ % ;"},
    {"&&x || y", "&& x || y"},
    // lifetimes: the quote is joint; punctuation before a lifetime is alone
    {"&'a T", "& 'a T"},
    {"<'a, 'static>", "< 'a , 'static >"},
    {"'outer: loop", "'outer : loop"},
    {"'r#fn", "'r#fn"},
    // character and byte literals, told apart from lifetimes
    {"'a' 'a", "'a' 'a"},
    {"'\\'' '\\\\' '\\n' '\\u{1F600}'", "'\\'' '\\\\' '\\n' '\\u{1F600}'"},
    {"'\xC3\xA9' ' ' 'ab'", "'\xC3\xA9' ' ' 'ab'"},
    {"b'x' b'\\'' 'c'suffix", "b'x' b'\\'' 'c'suffix"},
    // strings, with escapes, prefixes and suffixes
    {"\"a\\\"b\" \"\\\\\" \"x\"suf", "\"a\\\"b\" \"\\\\\" \"x\"suf"},
    {"\"two\nlines\"", "\"two\nlines\""},
    {"r\"x\\\" r#\"a\"b\"# r##\"q\"#\"##", "r\"x\\\" r#\"a\"b\"# r##\"q\"#\"##"},
    {"b\"x\" br\"y\" br#\"z\"# c\"n\" cr#\"m\"#", "b\"x\" br\"y\" br#\"z\"# c\"n\" cr#\"m\"#"},
    // raw identifiers and non-ASCII identifiers
    {"r#type r#x rust b c", "r#type r#x rust b c"},
    {"caf\xC3\xA9 _ _x", "caf\xC3\xA9 _ _x"},
    // numbers
    {"1u8 0x1f32 0xffu8 0b1010_1010 0o17i64 1_000", "1u8 0x1f32 0xffu8 0b1010_1010 0o17i64 1_000"},
    {"1. 1.5 1.0e-3f64 1e10 2E+3 1.5e_3", "1. 1.5 1.0e-3f64 1e10 2E+3 1.5e_3"},
    {"1..2 1.foo() 1.e3", "1 .. 2 1 . foo ( ) 1 . e3"},
    {"2.0.1 x.0.1", "2.0 . 1 x . 0.1"},
    {"0 0.0 0usize", "0 0.0 0usize"},
    // doc comments become attributes; plain comments vanish
    {"/// Hello \"x\"\nfn", "# [ doc = \" Hello \\\"x\\\"\" ] fn"},
    {"//! inner", "# ! [ doc = \" inner\" ]"},
    {"///it's \\d\t.", "# [ doc = \"it\\'s \\\\d\\t.\" ]"},
    {"/** block\n  line */", "# [ doc = \" block\\n  line \" ]"},
    {"/*! in */", "# ! [ doc = \" in \" ]"},
    {"//// no\n/***/ /**/ /* /* nested */ still */ a // end", "a"},
    {"///", "# [ doc = \"\" ]"},
    {"/// \xC2\xA0x\xCC\x81 \xC3\xA9\x01", "# [ doc = \" \\u{a0}x\\u{301} \xC3\xA9\\u{1}\" ]"},
    {"+/// d\n=", "+ # [ doc = \" d\" ] ="},
    // whitespace: CRLF, Unicode pattern whitespace, a byte-order mark, a shebang
    {"a\r\nb", "a b"},
    {"a\xE2\x80\xA8" "b\xC2\x85" "c", "a b c"},
    {"\xEF\xBB\xBFx", "x"},
    {"#!/usr/bin/env run\nfn", "fn"},
    {"#![allow(x)]", "#! [ allow ( x ) ]"},
    // groups
    {"{[()]}", "{ [ ( ) ] }"},
    {"", ""},
};

TEST(Lex, Tokens) {
  for (const TokCase& c : kTokenCases) {
    const Lexed lexed = faultry::lex(c.source);
    // An unexpected error ends the whole test at that source, whereas a wrong dump below is
    // reported and the loop goes on.
    ASSERT_FALSE(lexed.error) << c.source << ": " << lexed.error->message;
    EXPECT_EQ(dump(lexed), c.tokens) << "source: " << c.source;
  }
}

// Checks what dump hides: an identifier flagged raw and one whose text began with `r#` would print
// alike, as would a quote glued to a name and a single token.
TEST(Lex, RawIdentifierAndLiteralFlags) {
  const Lexed lexed = faultry::lex("r#match 'r#a \"s\"");
  // Must be an ASSERT, since the checks below index up to the fourth token.
  ASSERT_EQ(lexed.tokens.size(), 4u);
  EXPECT_TRUE(lexed.tokens.toks[0].raw);
  EXPECT_EQ(lexed.tokens.toks[0].text().view(), "match");
  EXPECT_TRUE(lexed.tokens.toks[1].is_punct('\''));
  EXPECT_TRUE(lexed.tokens.toks[1].joint);
  EXPECT_TRUE(lexed.tokens.toks[2].raw);
  EXPECT_EQ(lexed.tokens.toks[3].kind, TokKind::Literal);
}

struct SpanCase {
  const char* source;
  std::vector<std::string> spans;
};

TEST(Lex, Spans) {
  const SpanCase cases[] = {
      {"ab (c)\n  d", {"1:1-1:3", "1:4-1:7 1:4-1:5", "1:5-1:6", "1:6-1:7", "2:3-2:4"}},
      // every token of a doc comment carries the comment's span
      {"/// x\n", {"1:1-1:6", "1:1-1:6 1:1-1:6", "1:1-1:6", "1:1-1:6", "1:1-1:6", "1:1-1:6"}},
      {"//! x", {"1:1-1:6", "1:1-1:6", "1:1-1:6 1:1-1:6", "1:1-1:6", "1:1-1:6", "1:1-1:6", "1:1-1:6"}},
      {"/** a\nb */", {"1:1-2:5", "1:1-2:5 1:1-2:5", "1:1-2:5", "1:1-2:5", "1:1-2:5", "1:1-2:5"}},
      // the quote and the name of a lifetime share its span
      {" 'a", {"1:2-1:4", "1:2-1:4"}},
      // columns count characters, not bytes; CRLF is one newline
      {"\xC3\xA9 x", {"1:1-1:2", "1:3-1:4"}},
      {"a\r\n\tb", {"1:1-1:2", "2:2-2:3"}},
      {"\"a\nbc\" ::", {"1:1-2:4", "2:5-2:6", "2:6-2:7"}},
      {"[\n]", {"1:1-2:2 1:1-1:2", "2:1-2:2"}},
  };
  for (const SpanCase& c : cases) {
    const Lexed lexed = faultry::lex(c.source);
    ASSERT_FALSE(lexed.error) << c.source;
    EXPECT_EQ(spans(lexed), c.spans) << "source: " << c.source;
  }
}

struct ErrorCase {
  const char* source;
  const char* message;
  uint32_t line;
  uint32_t column;
};

TEST(Lex, Errors) {
  const ErrorCase cases[] = {
      {"a \"abc", "unterminated double quote string", 1, 3},
      {"x\n  b\"abc\\\"", "unterminated double quote string", 2, 3},
      {"r#\"x\"", "unterminated raw string", 1, 1},
      {"r##x", "invalid raw string literal: expected `\"` after the `#`s", 1, 1},
      {"'", "unterminated character literal", 1, 1},
      {"'ab", "", 0, 0},  // a lifetime, not an error
      {"'\\n", "unterminated character literal", 1, 1},
      {"b'x", "unterminated byte constant", 1, 1},
      {"'1x", "lifetimes cannot start with a number", 1, 1},
      {"/* /* */", "unterminated block comment", 1, 1},
      {"/**", "unterminated block comment", 1, 1},
      {"(]", "mismatched closing delimiter `]`", 1, 2},
      {"a\n)", "unexpected closing delimiter `)`", 2, 1},
      {"f(\n{[]", "unclosed delimiter `{`", 2, 1},
      {"\xC3\xA9`", "unknown start of token: `", 1, 2},
      {"\\", "unknown start of token: \\", 1, 1},
  };
  for (const ErrorCase& c : cases) {
    const Lexed lexed = faultry::lex(c.source);
    // An empty message marks a source that must lex. Its line and column are ignored, and
    // `continue` skips the checks that read the error.
    if (*c.message == '\0') {
      EXPECT_FALSE(lexed.error) << c.source;
      continue;
    }
    ASSERT_TRUE(lexed.error) << c.source;
    EXPECT_EQ(lexed.error->message, c.message) << c.source;
    EXPECT_EQ(lexed.error->line, c.line) << c.source;
    EXPECT_EQ(lexed.error->column, c.column) << c.source;
    // A failed lex hands out no partial stream, even when valid tokens such as `f` and `(` came
    // before the error.
    EXPECT_TRUE(lexed.tokens.empty());
  }
}

// A lexer that recursed once per group would need 200000 nested calls here and could exhaust the
// stack.
TEST(Lex, DeepNestingIsIterative) {
  constexpr size_t kDepth = 200000;
  const std::string source = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  const Lexed lexed = faultry::lex(source);
  ASSERT_FALSE(lexed.error);
  EXPECT_EQ(lexed.tokens.size(), 2 * kDepth + 1);
  // The source is 400001 characters on one line, so the exclusive end of the outermost group is
  // column 400002.
  EXPECT_EQ(where(lexed, lexed.tokens.toks[0].span), "1:1-1:" + std::to_string(2 * kDepth + 2));

  const Lexed unclosed = faultry::lex(std::string(kDepth, '['));
  ASSERT_TRUE(unclosed.error);
  // Again the innermost open bracket is blamed, here the last character, so its column equals the
  // depth.
  EXPECT_EQ(unclosed.error->column, kDepth);
}

}  // namespace
