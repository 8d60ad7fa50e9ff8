#include "syntax/quote.hpp"
#include "syntax/words.hpp"

#include <cstdint>
#include <vector>

namespace faultry {

using syntax::is_path_keyword;
using syntax::is_reserved_word;

void push_ident(TokenStream& out, std::string_view text, SpanId span, bool raw) {
  Token t;
  t.kind = TokKind::Ident;
  t.text.assign(text.data(), text.size());
  t.raw = raw;
  t.span = span;
  out.toks.push_back(std::move(t));
}

void push_punct(TokenStream& out, char c, bool joint, SpanId span) {
  Token t;
  t.kind = TokKind::Punct;
  t.ch = c;
  t.joint = joint;
  t.span = span;
  out.toks.push_back(std::move(t));
}

void push_op(TokenStream& out, std::string_view op, SpanId span) {
  for (size_t i = 0; i < op.size(); ++i) push_punct(out, op[i], i + 1 < op.size(), span);
}

void push_literal(TokenStream& out, std::string text, SpanId span) {
  Token t;
  t.kind = TokKind::Literal;
  t.text = std::move(text);
  t.span = span;
  out.toks.push_back(std::move(t));
}

void push_open(TokenStream& out, Delim d, SpanId span) {
  Token t;
  t.kind = TokKind::Open;
  t.delim = d;
  t.span = span;
  t.open_span = span;
  out.toks.push_back(std::move(t));
}

void push_close(TokenStream& out, Delim d, SpanId span) {
  Token t;
  t.kind = TokKind::Close;
  t.delim = d;
  t.span = span;
  out.toks.push_back(std::move(t));
}

void push_group(TokenStream& out, Delim d, SpanId span, const TokenStream& inner) {
  push_open(out, d, span);
  out.append(inner);
  push_close(out, d, span);
}

void push_lifetime(TokenStream& out, std::string_view name, SpanId span) {
  push_punct(out, '\'', true, span);
  push_ident(out, name, span);
}

TokenStream ident_stream(std::string_view text, SpanId span, bool raw) {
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

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_punct_char(char c) {
  switch (c) {
    case '!': case '#': case '%': case '&': case '*': case '+': case ',': case '-': case '.':
    case '/': case ':': case ';': case '<': case '=': case '>': case '?': case '@': case '^':
    case '|': case '~': case '\'':
      return true;
    default:
      return false;
  }
}

}  // namespace quote_detail

void quote(TokenStream& out, SpanId span, std::string_view tmpl,
           std::initializer_list<const TokenStream*> args) {
  using namespace quote_detail;
  std::vector<Delim> open;
  const size_t first = out.toks.size();
  std::vector<size_t> spliced;  // [begin, end) pairs of placeholder tokens, which are not ours
  size_t i = 0;
  const size_t n = tmpl.size();
  while (i < n) {
    char c = tmpl[i];
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
    } else if (c == '$' && i + 1 < n && is_digit(tmpl[i + 1])) {
      size_t k = static_cast<size_t>(tmpl[i + 1] - '0');
      if (k < args.size() && args.begin()[k]) {
        spliced.push_back(out.toks.size());
        out.append(*args.begin()[k]);
        spliced.push_back(out.toks.size());
      }
      i += 2;
    } else if (is_ident_start(c)) {
      size_t j = i;
      while (j < n && is_ident_char(tmpl[j])) ++j;
      push_ident(out, tmpl.substr(i, j - i), span);
      i = j;
    } else if (is_digit(c)) {
      size_t j = i;
      while (j < n && is_ident_char(tmpl[j])) ++j;
      push_literal(out, std::string(tmpl.substr(i, j - i)), span);
      i = j;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n && tmpl[j] != '"') j += tmpl[j] == '\\' ? 2 : 1;
      if (j > n) j = n;
      push_literal(out, std::string(tmpl.substr(i, j + 1 - i)), span);
      i = j + 1;
    } else if (c == '(' || c == '[' || c == '{') {
      Delim d = c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace;
      push_open(out, d, span);
      open.push_back(d);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      if (!open.empty()) {
        push_close(out, open.back(), span);
        open.pop_back();
      }
      ++i;
    } else if (c == '\'' && i + 1 < n && is_ident_start(tmpl[i + 1])) {
      push_punct(out, '\'', true, span);
      ++i;
    } else if (is_punct_char(c)) {
      bool joint = i + 1 < n && is_punct_char(tmpl[i + 1]) && tmpl[i + 1] != '\'';
      push_punct(out, c, joint, span);
      ++i;
    } else {
      ++i;  // not part of the template language
    }
  }
  while (!open.empty()) {  // a template is balanced; never leave a stream open
    push_close(out, open.back(), span);
    open.pop_back();
  }
  if (span == kCallSite) return;
  // A template placed at a user's token is reported there, but its paths and its
  // `self` must resolve as at the call site: `::core::...` with the derive's own
  // edition (at a 2015 crate's token it would name the crate root) and stability,
  // `self` as the generated method's receiver even when the token comes from a
  // macro caller. Everything else keeps the user's context, so the compiler's
  // reports at those tokens read as they would for the user's own code. The
  // spliced streams keep their own resolution.
  auto call_site = [](Token& tok) {
    tok.resolved_elsewhere = true;
    tok.resolved_at = kCallSite;
  };
  size_t seg = first;  // start of the template tokens between two splices
  for (size_t k = 0; k <= spliced.size(); k += 2) {
    const size_t stop = k < spliced.size() ? spliced[k] : out.toks.size();
    for (size_t t = seg; t < stop; ++t) {
      Token& tok = out.toks[t];
      if (tok.kind == TokKind::Ident && tok.text == "self") call_site(tok);
      const bool path_sep = tok.is_punct(':') && tok.joint && t + 1 < stop && out.toks[t + 1].is_punct(':');
      if (!path_sep) continue;
      call_site(tok);
      call_site(out.toks[t + 1]);
      // The word before is the path's first segment, unless it is a keyword
      // before a leading `::` (`let ::core::...`).
      if (t > seg && out.toks[t - 1].kind == TokKind::Ident &&
          (!is_reserved_word(out.toks[t - 1].text) || is_path_keyword(out.toks[t - 1].text))) {
        call_site(out.toks[t - 1]);
      }
      if (t + 2 < stop && out.toks[t + 2].kind == TokKind::Ident) call_site(out.toks[t + 2]);
    }
    if (k < spliced.size()) seg = spliced[k + 1];
  }
}

std::string string_literal_text(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(value.size() + 2);
  s += '"';
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\0': s += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          s += "\\x";
          s += kHex[c >> 4];
          s += kHex[c & 15];
        } else {
          s += ch;  // printable ASCII and UTF-8 bytes as they are
        }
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

void push_compile_error(TokenStream& out, std::string_view message, SpanId start, SpanId end) {
  push_ident(out, "compile_error", start);
  push_punct(out, '!', false, start);
  TokenStream lit;
  push_literal(lit, string_literal_text(message), end);
  push_group(out, Delim::Brace, end, lit);
}

}  // namespace faultry
