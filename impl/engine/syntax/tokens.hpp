// Token trees, spans and the flat token vector every stage of the engine works on.
//
// A token stream is one flat vector: a group is an Open token, its contents and a
// Close token. Span ids index the host's span table for the call (the proc-macro
// side, or the CLI's line/column table); kCallSite stands for the derive's call site.
#pragma once

#include <cstddef>  // size_t
#include <cstdint>  // fixed-width ids
#include <string>   // token text
#include <vector>   // token storage

namespace faultry {

using SpanId = uint32_t;
constexpr SpanId kCallSite = 0xFFFFFFFFu;

enum class TokKind : uint8_t { Ident, Punct, Literal, Open, Close };
// The numbering is the bridge's wire encoding of a delimiter.
enum class Delim : uint8_t { Paren = 0, Brace = 1, Bracket = 2, None = 3 };

struct Token {
  TokKind kind = TokKind::Punct;
  Delim delim = Delim::None;  // Open and Close
  bool joint = false;         // Punct: joined to the following punctuation
  bool raw = false;           // Ident: written `r#name`
  char ch = 0;                // Punct: the character
  std::string text;           // Ident: name without `r#`; Literal: exact source text
  // Ident, Punct, Literal: the token's span. Open: the whole group's span (the one a
  // rebuilt group gets). Close: the closing delimiter's span.
  SpanId span = kCallSite;
  SpanId open_span = kCallSite;  // Open: the opening delimiter's span
  // A token the engine wrote (not one copied from the input) at a user's token so
  // that errors point there, which must resolve like another token: a path
  // (`::core::option::Option::Some`), the generated method's `self` and the
  // bindings of generated patterns like the call site, a format argument naming a
  // field like the field's own name. Otherwise a path at a 2015 crate's token
  // would follow that edition's rules, and a name taken from a macro caller's
  // tokens would not find what it names.
  bool resolved_elsewhere = false;
  SpanId resolved_at = kCallSite;  // when resolved_elsewhere: resolve as at this span

  bool is_punct(char c) const { return kind == TokKind::Punct && ch == c; }
  // A plain (non-raw) identifier with this text.
  bool is_ident(const char* s) const { return kind == TokKind::Ident && !raw && text == s; }
  bool is_open(Delim d) const { return kind == TokKind::Open && delim == d; }
  // The span an error pointing at this token starts at.
  SpanId start_span() const { return kind == TokKind::Open ? open_span : span; }
};

// An owned token stream, as built by the token builder and returned to the host.
// Groups are balanced.
struct TokenStream {
  std::vector<Token> toks;

  bool empty() const { return toks.empty(); }
  size_t size() const { return toks.size(); }
  void append(const TokenStream& other) { toks.insert(toks.end(), other.toks.begin(), other.toks.end()); }
  void push(const Token& t) { toks.push_back(t); }
};

// A half-open range of token indices into a TokenBuffer.
struct TokRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool empty() const { return begin >= end; }
};

// Tokens ready for parsing: each Open knows its Close and each Close its Open, so a
// group is skipped in O(1).
struct TokenBuffer {
  std::vector<Token> toks;
  std::vector<uint32_t> partner;  // Open -> its Close, Close -> its Open, else self
  uint32_t max_depth = 0;         // deepest group nesting

  // False when the groups of `stream` are unbalanced.
  bool assign(TokenStream stream);
  uint32_t size() const { return static_cast<uint32_t>(toks.size()); }
  const Token& operator[](uint32_t i) const { return toks[i]; }

  // Span of the first token of a range (an opening delimiter's span for a group),
  // and of its last token; kCallSite for an empty range.
  SpanId first_span(TokRange r) const;
  SpanId last_span(TokRange r) const;
};

// Appends the tokens of `r` to `out`. Invisible-group markers that are not matched
// inside the range are left out, so the result is always balanced.
void append_range(TokenStream& out, const TokenBuffer& buf, TokRange r);
TokenStream range_stream(const TokenBuffer& buf, TokRange r);

// The canonical text of a token stream: tokens separated by one space, a lifetime's
// quote glued to its name, joint punctuation glued to the punctuation after it.
// Used by golden tests and debug output.
std::string print_tokens(const TokenStream& ts);
std::string print_tokens(const TokenBuffer& buf, TokRange r);
// The text used as a key when comparing types or bounds: like print_tokens, but
// spacing plays no part (`Vec<Vec<T>>` and `Vec<Vec<T> >` are one key).
std::string key_text(const TokenStream& ts);
std::string key_text(const TokenBuffer& buf, TokRange r);

// The bridge's byte codec. Records, little-endian, one per token:
//   0 ident   : u8 flags (1 raw, 2 resolved elsewhere), [u32 resolved_at], u32 span, u32 len, bytes
//   1 punct   : u8 char, u8 flags (1 joint, 2 resolved elsewhere), [u32 resolved_at], u32 span
//   2 literal : u32 span, u32 len, bytes
//   3 open    : u8 delim (| 4 resolved elsewhere), [u32 resolved_at], u32 whole span, u32 open span,
//               u32 close span
// (the bracketed field is there only with the "resolved elsewhere" flag)
//   4 close   : (nothing; the close span came with the open record)
// On output the open and close spans are ignored: a rebuilt group has one span.
// decode fails (returns false) on malformed or unbalanced input.
bool decode_tokens(const uint8_t* data, size_t len, TokenStream& out);
void encode_tokens(const TokenStream& ts, std::vector<uint8_t>& out);

}  // namespace faultry
