// Fixtures the engine's tests share: source text lexed into a token buffer, items
// parsed and modelled from it, spans shown as the text they cover, and bare group
// tokens. Everything is inline: every tests/*.cpp is linked into one program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/lex.hpp"
#include "model/ast.hpp"
#include "syntax/item.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// Token texts in test messages.
inline std::ostream& operator<<(std::ostream& os, Text t) { return os << std_view(t); }

namespace test {

// Texts that tests make or keep beyond the call that made them (the tokens of
// lex_tokens, a test's own literals): kept until the test program ends.
inline TextArena& texts() {
  static TextArena kept;
  return kept;
}
inline std::vector<TextArena>& kept_lexer_texts() {
  static std::vector<TextArena> kept;
  return kept;
}

// The text as a std::string, for building expectations.
inline std::string str(Text t) { return to_std(t); }

// Lexes `src`, expecting it to lex without an error.
inline Lexed lex_ok(const std::string& src) {
  Lexed lexed = lex(src);
  EXPECT_FALSE(lexed.error.has_value()) << src;
  return lexed;
}

// The tokens of `src`, expecting it to lex without an error. Their texts are kept
// (see texts()).
inline TokenStream lex_tokens(const std::string& src) {
  Lexed lexed = lex_ok(src);
  kept_lexer_texts().push_back(std::move(lexed.texts));
  return std::move(lexed.tokens);
}

// An Open or Close token with nothing but its delimiter and spans.
inline Token group_token(TokKind kind, Delim d, SpanId span = kCallSite, SpanId open_span = kCallSite) {
  Token t;
  t.kind = kind;
  t.delim = d;
  t.span = span;
  t.open_span = open_span;
  return t;
}

// Source text, lexed (without an error) into a token buffer (with balanced
// groups). Spans are shown as the text they cover on a one-line source. Parsed
// items point into `buf`, so it is neither copied nor moved.
struct LexedText {
  std::string src;
  Lexed lexed;
  TokenBuffer buf;

  LexedText() = default;
  explicit LexedText(std::string text) { load(std::move(text)); }
  LexedText(const LexedText&) = delete;
  LexedText& operator=(const LexedText&) = delete;

  void load(std::string text) {
    src = std::move(text);
    lexed = lex_ok(src);
    EXPECT_TRUE(buf.assign(lexed.tokens)) << src;
  }

  // From the start of `start` to the end of `end`.
  std::string text(SpanId start, SpanId end) const {
    if (start == kCallSite || end == kCallSite) return "<call site>";
    size_t from = lexed.spans[start].column - 1;
    size_t to = lexed.spans[end].end_column - 1;
    return to > from ? src.substr(from, to - from) : "<empty>";
  }
  std::string text(SpanId s) const { return text(s, s); }
  // A whole attribute, `-` for none.
  std::string text(const syntax::Attribute* a) const {
    return a == nullptr ? "-" : text(buf.first_span(a->range), buf.last_span(a->range));
  }
  // The column (1-based) a span starts at, 0 for the call site.
  uint32_t column(SpanId s) const { return s == kCallSite ? 0 : lexed.spans[s].column; }
};

// Parses the whole buffer of `t` as one item into `item`, expecting that to work.
inline bool parse_item_into(const LexedText& t, syntax::Item& item) {
  Result<syntax::Item> r = syntax::parse_item(t.buf);
  EXPECT_TRUE(r.ok()) << t.src << ": " << r.error().message;
  if (!r.ok()) return false;
  item = r.take();
  return true;
}

// One item parsed from source text and, by parse_model, modelled; `ok` when all
// that was asked for was built.
struct ParsedItem : LexedText {
  syntax::Item item;
  TextArena texts;  // what the model made
  Input input;
  bool ok = false;
};

// Lexes and parses `src` as one item.
inline std::unique_ptr<ParsedItem> parse_item(const std::string& src) {
  auto p = std::make_unique<ParsedItem>();
  p->load(src);
  p->ok = parse_item_into(*p, p->item);
  return p;
}

// Lexes, parses and models `src` as one item.
inline std::unique_ptr<ParsedItem> parse_model(const std::string& src) {
  std::unique_ptr<ParsedItem> p = parse_item(src);
  if (!p->ok) return p;
  p->ok = false;
  Result<Input> input = input_from_syntax(p->item, p->texts);
  EXPECT_TRUE(input.ok()) << src << ": " << input.error().message;
  if (!input.ok()) return p;
  p->input = input.take();
  p->ok = true;
  return p;
}

}  // namespace test
}  // namespace faultry
