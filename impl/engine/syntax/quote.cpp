#include "syntax/quote.hpp"
#include "syntax/byte_runs.hpp"
#include "syntax/template_cache.hpp"
#include "syntax/words.hpp"

#include <stdint.h>
#include <string.h>

namespace faultry {

Token ident_token(Text text, SpanId span, bool raw) {
  Token t = kBlankToken;
  t.kind = TokKind::Ident;
  t.set_text(text);
  t.raw = raw;
  t.span = span;
  return t;
}

void push_ident(TokenStream& out, Text text, SpanId span, bool raw) { out.toks.push_back(ident_token(text, span, raw)); }

void push_punct(TokenStream& out, char c, bool joint, SpanId span) {
  Token t = kBlankToken;
  t.kind = TokKind::Punct;
  t.ch = c;
  t.joint = joint;
  t.span = span;
  out.toks.push_back(t);
}

void push_op(TokenStream& out, Str op, SpanId span) {
  for (size_t i = 0; i < op.size(); ++i) push_punct(out, op[i], i + 1 < op.size(), span);
}

void push_literal(TokenStream& out, Text text, SpanId span) {
  Token t = kBlankToken;
  t.kind = TokKind::Literal;
  t.set_text(text);
  t.span = span;
  out.toks.push_back(t);
}

void push_open(TokenStream& out, Delim d, SpanId span) {
  Token t = kBlankToken;
  t.kind = TokKind::Open;
  t.delim = d;
  t.span = span;
  t.open_span = span;
  out.toks.push_back(t);
}

void push_close(TokenStream& out, Delim d, SpanId span) {
  Token t = kBlankToken;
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

// What the template language does with each character, and the character
// classes its tokens are made of: one table lookup per character.
enum class Step : uint8_t { Other, Space, Splice, Word, Number, String, Open, Close, Punct };
enum : uint8_t { kIdentStart = 1, kIdentChar = 2, kPunctChar = 4 };
struct CharTable {
  Step step[256];
  uint8_t cls[256];
  Delim delim[256];  // of a bracket
};
constexpr CharTable make_char_table() {
  CharTable t{};
  for (char c : {' ', '\n', '\t'}) t.step[static_cast<uint8_t>(c)] = Step::Space;
  t.step[static_cast<uint8_t>('$')] = Step::Splice;
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (letter) t.step[c] = Step::Word;
    if (digit) t.step[c] = Step::Number;
    if (letter) t.cls[c] |= kIdentStart;
    if (letter || digit) t.cls[c] |= kIdentChar;
  }
  t.step[static_cast<uint8_t>('"')] = Step::String;
  const char brackets[][2] = {{'(', ')'}, {'{', '}'}, {'[', ']'}};
  const Delim delims[] = {Delim::Paren, Delim::Brace, Delim::Bracket};
  for (int k = 0; k < 3; ++k) {
    t.step[static_cast<uint8_t>(brackets[k][0])] = Step::Open;
    t.step[static_cast<uint8_t>(brackets[k][1])] = Step::Close;
    t.delim[static_cast<uint8_t>(brackets[k][0])] = delims[k];
  }
  for (char c : {'!', '#', '%', '&', '*', '+', ',', '-', '.', '/', ':', ';', '<', '=', '>', '?', '@', '^', '|', '~',
                 '\''}) {
    t.step[static_cast<uint8_t>(c)] = Step::Punct;
    t.cls[static_cast<uint8_t>(c)] = kPunctChar;
  }
  return t;
}
constexpr CharTable kChars = make_char_table();
static_assert(kChars.step[uint8_t{'_'}] == Step::Word && kChars.step[uint8_t{'\''}] == Step::Punct &&
                  kChars.step[uint8_t{'{'}] == Step::Open && kChars.delim[uint8_t{'['}] == Delim::Bracket,
              "one step per character of the template language");

uint8_t class_of(char c) { return kChars.cls[static_cast<uint8_t>(c)]; }

// Groups a template opens are closed from a small stack; deeper ones (no template
// of ours nests that far) find their opening token in the output.
constexpr size_t kOpenStack = 32;

// A template placed at a user's token is reported there, but its paths and its
// `self` must resolve as at the call site: `::core::...` with the derive's own
// edition (at a 2015 crate's token it would name the crate root) and stability,
// `self` as the generated method's receiver even when the token comes from a
// macro caller. Everything else keeps the user's context, so the compiler's
// reports at those tokens read as they would for the user's own code. The
// spliced streams keep their own resolution: `first` .. `stop` are template
// tokens only.
void resolve_at_call_site(Token* first, Token* stop) {
  auto call_site = [](Token& tok) {
    tok.resolved_elsewhere = true;
    tok.resolved_at = kCallSite;
  };
  for (Token* t = first; t < stop; ++t) {
    if (t->kind == TokKind::Ident && t->text_len == 4 && memcmp(t->text_ptr, "self", 4) == 0) call_site(*t);
    const bool path_sep = t->is_punct(':') && t->joint && t + 1 < stop && t[1].is_punct(':');
    if (!path_sep) continue;
    call_site(t[0]);
    call_site(t[1]);
    // The word before is the path's first segment, unless it is a keyword
    // before a leading `::` (`let ::core::...`).
    if (t > first && t[-1].kind == TokKind::Ident &&
        (!syntax::is_reserved_word(t[-1].text_ptr, t[-1].text_len) || syntax::is_path_keyword(t[-1].text()))) {
      call_site(t[-1]);
    }
    if (t + 2 < stop && t[2].kind == TokKind::Ident) call_site(t[2]);
  }
}

Delim innermost_open(const TokenStream& out, size_t first) {
  size_t depth = 0;
  for (size_t i = out.size(); i > first; --i) {
    const Token& t = out.toks[i - 1];
    if (t.kind == TokKind::Close) ++depth;
    if (t.kind == TokKind::Open && depth-- == 0) return t.delim;
  }
  return Delim::Paren;
}

// Lexes `tmpl` onto `out`, every token at `span`. With `holes`, the placeholders
// are recorded there instead of spliced (the template is being compiled, at the
// call site); false then when the template nests deeper than the open stack,
// whose overflow looks into the spliced tokens. Else args[k] is spliced at `$k`.
bool lex_template(TokenStream& out, SpanId span, Text tmpl, const Splice* args, size_t nargs,
                  PodVector<Hole>* holes) {
  const char* p = tmpl.data();
  const char* const end = p + tmpl.size();
  const size_t first = out.size();
  size_t spliced = 0;
  for (size_t k = 0; k < nargs; ++k) spliced += args[k].count;
  out.toks.reserve(first + tmpl.size() / 2 + spliced);

  Delim open[kOpenStack];
  size_t depth = 0;
  Token leaf = kBlankToken;  // what every token of the template starts from
  leaf.span = span;
  // At a user's token, each run of the template's own tokens between two
  // splices resolves at the call site as it ends.
  const bool at_user_token = span != kCallSite;
  size_t run = first;
  while (p < end) {
    const char c = *p;
    // Tokens are written one space apart: a space is the common case, and cheaper
    // outside the switch.
    if (c == ' ') {
      ++p;
      continue;
    }
    switch (kChars.step[static_cast<uint8_t>(c)]) {
      case Step::Other:  // not part of the template language
      case Step::Space:
        ++p;
        break;
      case Step::Splice: {
        if (p + 1 < end && p[1] >= '0' && p[1] <= '9') {
          const size_t k = static_cast<size_t>(p[1] - '0');
          if (holes) {
            holes->push_back(Hole{static_cast<uint32_t>(out.size() - first), static_cast<uint32_t>(k)});
          } else if (k < nargs && args[k].present) {
            if (at_user_token) resolve_at_call_site(out.toks.data() + run, out.toks.end());
            out.toks.append(args[k].first, args[k].count);
            run = out.size();
          }
          ++p;
        }
        ++p;
        break;
      }
      case Step::Word:
      case Step::Number: {
        const char* q = p + 1;
        while (q < end && (class_of(*q) & kIdentChar)) ++q;
        out.toks.push_back(leaf);
        Token& t = out.toks.back();
        t.kind = c >= '0' && c <= '9' ? TokKind::Literal : TokKind::Ident;
        t.text_ptr = p;
        t.text_len = static_cast<uint32_t>(q - p);
        // A word of the template language, never raw: one `Ident::new` makes.
        t.known_ident = t.kind == TokKind::Ident;
        p = q;
        break;
      }
      case Step::String: {
        const char* q = p + 1;
        while (q < end && *q != '"') q += *q == '\\' && q + 1 < end ? 2 : 1;
        if (q < end) ++q;  // the closing quote
        out.toks.push_back(leaf);
        Token& t = out.toks.back();
        t.kind = TokKind::Literal;
        t.text_ptr = p;
        t.text_len = static_cast<uint32_t>(q - p);
        p = q;
        break;
      }
      case Step::Open: {
        const Delim d = kChars.delim[static_cast<uint8_t>(c)];
        out.toks.push_back(leaf);
        Token& t = out.toks.back();
        t.kind = TokKind::Open;
        t.delim = d;
        t.open_span = span;
        if (depth < kOpenStack) {
          open[depth] = d;
        } else if (holes) {
          return false;
        }
        ++depth;
        ++p;
        break;
      }
      case Step::Close:
        if (depth > 0) {
          --depth;
          push_close(out, depth < kOpenStack ? open[depth] : innermost_open(out, first), span);
        }
        ++p;
        break;
      case Step::Punct: {
        out.toks.push_back(leaf);
        Token& t = out.toks.back();
        t.kind = TokKind::Punct;
        t.ch = c;
        // `'a` is a lifetime: its quote is joint to the name.
        const uint8_t next = p + 1 < end ? class_of(p[1]) : 0;
        t.joint = (c == '\'' && (next & kIdentStart) != 0) || ((next & kPunctChar) != 0 && p[1] != '\'');
        ++p;
        break;
      }
    }
  }
  while (depth > 0) {  // a template is balanced; never leave a stream open
    --depth;
    push_close(out, depth < kOpenStack ? open[depth] : innermost_open(out, first), span);
  }
  if (at_user_token) resolve_at_call_site(out.toks.data() + run, out.toks.end());
  return true;
}

// The template cache's lexer (template_cache.hpp).
bool lex_for_cache(Text chars, TokenStream& toks, PodVector<Hole>& holes) {
  return lex_template(toks, kCallSite, chars, nullptr, 0, &holes);
}

// Template tokens copied to `out`, placed at `span` (they were compiled at the
// call site).
void place(TokenStream& out, const Token* first, size_t n, SpanId span) {
  const size_t at = out.size();
  out.toks.append(first, n);
  if (span == kCallSite) return;
  Token* t = out.toks.data() + at;
  Token* const stop = t + n;
  for (; t < stop; ++t) {
    t->span = span;
    if (t->kind == TokKind::Open) t->open_span = span;
  }
}

}  // namespace quote_detail

void quote(TokenStream& out, SpanId span, StaticText tmpl, std::initializer_list<Splice> args) {
  using namespace quote_detail;
  const Splice* const arg = args.begin();
  const size_t nargs = args.size();
  const CompiledTemplate* c = compiled_template(tmpl);
  if (c == nullptr) {
    lex_template(out, span, tmpl, arg, nargs, nullptr);
    return;
  }
  size_t spliced = 0;
  for (size_t k = 0; k < nargs; ++k) spliced += arg[k].count;
  out.toks.reserve(out.size() + c->ntoks + spliced);
  // As lex_template does it: at a user's token, each run of template tokens
  // between two splices resolves at the call site as it ends.
  const bool at_user_token = span != kCallSite;
  size_t run = out.size();
  uint32_t from = 0;
  const Hole* const holes_end = c->holes + c->nholes;
  for (const Hole* h = c->holes; h < holes_end; ++h) {
    const uint32_t k = h->arg;
    if (k >= nargs || !arg[k].present) continue;
    place(out, c->toks + from, h->at - from, span);
    from = h->at;
    if (at_user_token) resolve_at_call_site(out.toks.data() + run, out.toks.end());
    out.toks.append(arg[k].first, arg[k].count);
    run = out.size();
  }
  place(out, c->toks + from, c->ntoks - from, span);
  if (at_user_token) resolve_at_call_site(out.toks.data() + run, out.toks.end());
}

String string_literal_text(Str value) {
  static constexpr char kHex[] = "0123456789abcdef";
  String s;
  s.reserve(value.size() + 2);
  s += '"';
  const char* p = value.data();
  const size_t n = value.size();
  for (size_t i = 0; i < n; ++i) {
    // Printable ASCII and UTF-8 bytes as they are, a run at once.
    const size_t j = run_end(p, i, n, kEscapedInString);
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

String unsuffixed_int_text(uint64_t value) {
  char buf[24];
  int k = 0;
  do {
    buf[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  String s;
  while (k > 0) s += buf[--k];
  return s;
}

Text int_text(TextArena& texts, Str prefix, uint64_t value) {
  char buf[24];
  size_t k = sizeof buf;
  do {
    buf[--k] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return texts.add(prefix, Str(buf + k, sizeof buf - k));
}

void push_compile_error(TokenStream& out, TextArena& texts, Str message, SpanId start, SpanId end) {
  push_ident(out, "compile_error"_t, start);
  push_punct(out, '!', false, start);
  push_open(out, Delim::Brace, end);
  push_literal(out, texts.add(string_literal_text(message)), end);
  push_close(out, Delim::Brace, end);
}

}  // namespace faultry
