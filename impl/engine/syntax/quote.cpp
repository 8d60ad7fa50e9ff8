#include "syntax/quote.hpp"

#include <cstdint>

namespace faultry {

Token ident_token(Text text, SpanId span, bool raw) {
  Token t;
  t.kind = TokKind::Ident;
  t.set_text(text);
  t.raw = raw;
  t.span = span;
  return t;
}

void push_ident(TokenStream& out, Text text, SpanId span, bool raw) { out.toks.push_back(ident_token(text, span, raw)); }

void push_punct(TokenStream& out, char c, bool joint, SpanId span) {
  Token t;
  t.kind = TokKind::Punct;
  t.ch = c;
  t.joint = joint;
  t.span = span;
  out.toks.push_back(t);
}

void push_op(TokenStream& out, std::string_view op, SpanId span) {
  for (size_t i = 0; i < op.size(); ++i) push_punct(out, op[i], i + 1 < op.size(), span);
}

void push_literal(TokenStream& out, Text text, SpanId span) {
  Token t;
  t.kind = TokKind::Literal;
  t.set_text(text);
  t.span = span;
  out.toks.push_back(t);
}

void push_open(TokenStream& out, Delim d, SpanId span) {
  Token t;
  t.kind = TokKind::Open;
  t.delim = d;
  t.span = span;
  t.open_span = span;
  out.toks.push_back(t);
}

void push_close(TokenStream& out, Delim d, SpanId span) {
  Token t;
  t.kind = TokKind::Close;
  t.delim = d;
  t.span = span;
  out.toks.push_back(t);
}

void push_group(TokenStream& out, Delim d, SpanId span, const TokenStream& inner) {
  out.toks.reserve(out.size() + inner.size() + 2);
  push_open(out, d, span);
  out.append(inner);
  push_close(out, d, span);
}

void push_lifetime(TokenStream& out, Text name, SpanId span) {
  push_punct(out, '\'', true, span);
  push_ident(out, name, span);
}

TokenStream ident_stream(Text text, SpanId span, bool raw) {
  TokenStream ts;
  push_ident(ts, text, span, raw);
  return ts;
}

TokenStream token_stream(const Token& t) {
  TokenStream ts;
  ts.push(t);
  return ts;
}

namespace quote_detail {

// Character classes of the template language, one table lookup per character.
enum : uint8_t { kSpace = 1, kIdentStart = 2, kIdentChar = 4, kDigit = 8, kPunct = 16 };
struct Classes {
  uint8_t of[256];
};
constexpr Classes make_classes() {
  Classes t{};
  for (char c : {' ', '\n', '\t'}) t.of[static_cast<uint8_t>(c)] = kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t.of[c] = kIdentStart | kIdentChar;
  for (int c = 'A'; c <= 'Z'; ++c) t.of[c] = kIdentStart | kIdentChar;
  t.of[static_cast<uint8_t>('_')] = kIdentStart | kIdentChar;
  for (int c = '0'; c <= '9'; ++c) t.of[c] = kDigit | kIdentChar;
  for (char c : {'!', '#', '%', '&', '*', '+', ',', '-', '.', '/', ':', ';', '<', '=', '>', '?', '@', '^', '|', '~',
                 '\''}) {
    t.of[static_cast<uint8_t>(c)] = kPunct;
  }
  return t;
}
constexpr Classes kClasses = make_classes();
static_assert(kClasses.of[uint8_t{'_'}] == (kIdentStart | kIdentChar) && kClasses.of[uint8_t{'\''}] == kPunct &&
                  kClasses.of[uint8_t{'$'}] == 0 && kClasses.of[uint8_t{'('}] == 0,
              "`$` and delimiters have no class of their own");

FY_INLINE uint8_t class_of(char c) { return kClasses.of[static_cast<uint8_t>(c)]; }

// Groups a template opens are closed from a small stack; deeper ones (no template
// of ours nests that far) find their opening token in the output.
constexpr size_t kOpenStack = 32;

Delim innermost_open(const TokenStream& out, size_t first) {
  size_t depth = 0;
  for (size_t i = out.size(); i > first; --i) {
    const Token& t = out.toks[i - 1];
    if (t.kind == TokKind::Close) ++depth;
    if (t.kind == TokKind::Open && depth-- == 0) return t.delim;
  }
  return Delim::Paren;
}

}  // namespace quote_detail

void quote(TokenStream& out, SpanId span, Text tmpl, std::initializer_list<Splice> args) {
  using namespace quote_detail;
  const char* p = tmpl.data();
  const char* const end = p + tmpl.size();
  const size_t first = out.size();
  size_t spliced = 0;
  for (const Splice& a : args) spliced += a.count;
  out.toks.reserve(first + tmpl.size() / 2 + spliced);

  Delim open[kOpenStack];
  size_t depth = 0;
  Token leaf;  // what every token of the template starts from
  leaf.span = span;
  while (p < end) {
    const char c = *p;
    const uint8_t cls = class_of(c);
    if (cls & kSpace) {
      ++p;
    } else if (c == '$' && p + 1 < end && (class_of(p[1]) & kDigit)) {
      const size_t k = static_cast<size_t>(p[1] - '0');
      if (k < args.size()) out.toks.append(args.begin()[k].first, args.begin()[k].count);
      p += 2;
    } else if (cls & (kIdentStart | kDigit)) {
      const char* q = p + 1;
      while (q < end && (class_of(*q) & kIdentChar)) ++q;
      Token t = leaf;
      t.kind = (cls & kDigit) ? TokKind::Literal : TokKind::Ident;
      t.text_ptr = p;
      t.text_len = static_cast<uint32_t>(q - p);
      // A template's `self` is the generated method's receiver even when it is
      // placed at a user's token (which may come from a macro caller's context).
      if (span != kCallSite && t.text_len == 4 && p[0] == 's' && p[1] == 'e' && p[2] == 'l' && p[3] == 'f') {
        t.resolved_elsewhere = true;
      }
      out.toks.push_back(t);
      p = q;
    } else if (c == '"') {
      const char* q = p + 1;
      while (q < end && *q != '"') q += *q == '\\' && q + 1 < end ? 2 : 1;
      if (q < end) ++q;  // the closing quote
      Token t = leaf;
      t.kind = TokKind::Literal;
      t.text_ptr = p;
      t.text_len = static_cast<uint32_t>(q - p);
      out.toks.push_back(t);
      p = q;
    } else if (c == '(' || c == '[' || c == '{') {
      const Delim d = c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace;
      Token t = leaf;
      t.kind = TokKind::Open;
      t.delim = d;
      t.open_span = span;
      out.toks.push_back(t);
      if (depth < kOpenStack) open[depth] = d;
      ++depth;
      ++p;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) {
        --depth;
        push_close(out, depth < kOpenStack ? open[depth] : innermost_open(out, first), span);
      }
      ++p;
    } else if (cls & kPunct) {
      Token t = leaf;
      t.kind = TokKind::Punct;
      t.ch = c;
      // `'a` is a lifetime: its quote is joint to the name.
      const uint8_t next = p + 1 < end ? class_of(p[1]) : 0;
      t.joint = (c == '\'' && (next & kIdentStart) != 0) || ((next & kPunct) != 0 && p[1] != '\'');
      out.toks.push_back(t);
      ++p;
    } else {
      ++p;  // not part of the template language
    }
  }
  while (depth > 0) {  // a template is balanced; never leave a stream open
    --depth;
    push_close(out, depth < kOpenStack ? open[depth] : innermost_open(out, first), span);
  }
}

std::string string_literal_text(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(value.size() + 2);
  s += '"';
  const char* p = value.data();
  const size_t n = value.size();
  for (size_t i = 0; i < n; ++i) {
    // Printable ASCII and UTF-8 bytes as they are, a run at once.
    size_t j = i;
    while (j < n && static_cast<unsigned char>(p[j]) >= 0x20 && p[j] != 0x7F && p[j] != '"' && p[j] != '\\') ++j;
    s.append(p + i, j - i);
    if (j == n) break;
    i = j;
    const char ch = p[i];
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\0': s += "\\0"; break;
      default:  // the other controls
        s += "\\x";
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
  }
  s += '"';
  return s;
}

std::string unsuffixed_int_text(uint64_t value) {
  char buf[24];
  int k = 0;
  do {
    buf[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string s;
  while (k > 0) s += buf[--k];
  return s;
}

Text int_text(TextArena& texts, std::string_view prefix, uint64_t value) {
  char buf[24];
  size_t k = sizeof buf;
  do {
    buf[--k] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return texts.add(prefix, std::string_view(buf + k, sizeof buf - k));
}

void push_compile_error(TokenStream& out, TextArena& texts, std::string_view message, SpanId start, SpanId end) {
  quote(out, start, "::core::compile_error !");
  push_open(out, Delim::Brace, end);
  push_literal(out, texts.add(string_literal_text(message)), end);
  push_close(out, Delim::Brace, end);
}

}  // namespace faultry
