/*
 * Turns Rust source text into balanced tokens, their texts and a table of line/column spans, or
 * into one error with an empty token stream. lex() drops the CR of CRLF endings and hands the text
 * to a Lexer, whose run() calls step() until the text ends or an error is set. step() picks a
 * scanner from the next few bytes; the scanner moves the shared offset i_ past the token and
 * pushes the result with its span. Open groups wait on a stack until their closing delimiter
 * completes their span. Positions come from a forward-only tracker, so a start must be resolved
 * before its end.
 */
#include "cli/lex.hpp"

#include <array>    // the character-class table
#include <cstddef>  // size_t
#include <utility>  // std::move

namespace faultry::lex_detail {

// Character classes of the bytes that can start or continue a token.
enum : uint8_t {
  kSpace = 1,     // ASCII pattern whitespace
  kIdStart = 2,   // `_`, letters, and (approximately) every non-ASCII byte
  kIdCont = 4,    // kIdStart plus digits
  kDigit = 8,     // 0-9
  kHex = 16,      // 0-9 a-f A-F
  kPunct = 32,    // one-character punctuation of proc_macro's Punct
};

// Builds the table at compile time as bit sets, so one byte can be in several classes: `7` is
// kDigit, kHex and kIdCont, and `a` is kIdStart, kIdCont and kHex.
constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (char c : {'\t', '\n', '\v', '\f', '\r', ' '}) t[static_cast<uint8_t>(c)] |= kSpace;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kIdStart | kIdCont;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kIdStart | kIdCont;
  t['_'] |= kIdStart | kIdCont;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kHex | kIdCont;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
  for (char c : std::string_view("=<>!~+-*/%^&|@.,;:#$?")) t[static_cast<uint8_t>(c)] |= kPunct;
  // Continuation bytes are included, and so are the lead bytes of Unicode whitespace. A single
  // byte can't tell those apart, so id_start_at and id_cont_at rule the whitespace out.
  for (int c = 0x80; c <= 0xFF; ++c) t[c] |= kIdStart | kIdCont;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = make_classes();
// step() tests kPunct before the delimiters, so a delimiter in that class would come out as plain
// punctuation and never open or close a group.
static_assert(kClasses['+'] == kPunct && kClasses['\''] == 0 && kClasses['('] == 0,
              "quotes and delimiters are not punctuation");

// True when the byte has at least one of the bits in `cls`. The cast matters where char is signed:
// a non-ASCII byte would otherwise be a negative index.
constexpr bool has(char c, uint8_t cls) { return (kClasses[static_cast<uint8_t>(c)] & cls) != 0; }

// Non-ASCII pattern whitespace, as UTF-8: U+0085, U+200E, U+200F, U+2028, U+2029.
constexpr std::string_view kUnicodeSpaces[] = {"\xC2\x85", "\xE2\x80\x8E", "\xE2\x80\x8F",
                                               "\xE2\x80\xA8", "\xE2\x80\xA9"};

// Length of the UTF-8 sequence a lead byte starts (1 for stray bytes).
constexpr size_t utf8_len(unsigned char lead) {
  // The result is at least 1, so a scan over malformed text still moves forward. It can reach past
  // the end of a cut-off sequence, which callers have to allow for.
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Non-ASCII code points that `char::escape_debug` writes as `\u{...}`: the
// common non-printable ones (controls, format characters, separators, private
// use) and combining marks. The compiler's full Unicode tables are not worth
// carrying for doc text that only the CLI shows.
struct CodePointRange {
  uint32_t first;
  uint32_t last;
};
// Both ends of a range are included.
constexpr CodePointRange kEscapedCodePoints[] = {
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x061C, 0x061C},
    {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x206F},   {0x20D0, 0x20FF},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},
    {0xE0000, 0xE01EF}, {0xF0000, 0x10FFFF},
};

constexpr bool escaped_code_point(uint32_t cp) {
  for (const CodePointRange& r : kEscapedCodePoints)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}
static_assert(escaped_code_point(0x200B) && escaped_code_point(0x301) && !escaped_code_point(0xE9),
              "zero-width space and combining marks are escaped, letters are not");

struct Pos {
  uint32_t line = 1;
  uint32_t column = 1;
};

// Turns byte offsets into line/column positions. Offsets must be asked for in
// increasing order, which keeps the whole lexer linear.
class LineTracker {
 public:
  explicit LineTracker(std::string_view text) : text_(text) {}
  // Walks on from the last offset asked for and never goes back: an offset already passed gives
  // the current position, not its own.
  Pos at(size_t offset) {
    while (offset_ < offset && offset_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[offset_++]);
      if (c == '\n') {
        ++pos_.line;
        pos_.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        // Continuation bytes add no column, so the two bytes of `é` advance it by one.
        ++pos_.column;
      }
    }
    return pos_;
  }

 private:
  std::string_view text_;
  size_t offset_ = 0;
  Pos pos_;
};

// A delimiter that has not been closed yet. Its start is kept as a position because the tracker
// has moved past it by the time the group ends.
struct OpenGroup {
  uint32_t token;  // index of the Open token
  Delim delim;
  Pos start;
};

constexpr char open_char(Delim d) { return d == Delim::Paren ? '(' : d == Delim::Brace ? '{' : '['; }
constexpr char close_char(Delim d) { return d == Delim::Paren ? ')' : d == Delim::Brace ? '}' : ']'; }

// Holds views of the text, which must outlive it. One object serves for one run, since run() moves
// the result out.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text), lines_(text) {}

  Lexed run() {
    skip_shebang();
    while (!out_.error && i_ < text_.size()) step();
    // Only the innermost open group is reported: for `({` the message names `{`. An earlier error
    // takes precedence.
    if (!out_.error && !stack_.empty()) {
      const OpenGroup& g = stack_.back();
      fail_at(g.start, std::string("unclosed delimiter `") + open_char(g.delim) + "`");
    }
    // The groups may be unbalanced at this point, so a failed run hands out no tokens.
    if (out_.error) out_.tokens.toks.clear();
    return std::move(out_);
  }

 private:
  // Reading past the end gives NUL, which lets lookahead skip the bounds check. A NUL in the
  // source looks the same, so loops that must detect the end compare with the size instead.
  char at(size_t k) const { return k < text_.size() ? text_[k] : '\0'; }
  bool starts_with(size_t k, std::string_view s) const {
    // The bound check comes first because string_view::compare throws when the position is beyond
    // the end.
    return k <= text_.size() && text_.compare(k, s.size(), s) == 0;
  }

  size_t unicode_space_len(size_t k) const {
    if (k >= text_.size() || static_cast<unsigned char>(text_[k]) < 0x80) return 0;
    for (std::string_view s : kUnicodeSpaces)
      if (starts_with(k, s)) return s.size();
    return 0;
  }
  bool id_start_at(size_t k) const { return k < text_.size() && has(text_[k], kIdStart) && unicode_space_len(k) == 0; }
  bool id_cont_at(size_t k) const { return k < text_.size() && has(text_[k], kIdCont) && unicode_space_len(k) == 0; }
  // Offset of the character after the one at k.
  size_t next_char(size_t k) const {
    // k must lie inside the text. A sequence cut off by the end of the text is clamped to that
    // end.
    const size_t n = utf8_len(static_cast<unsigned char>(text_[k]));
    return k + n < text_.size() ? k + n : text_.size();
  }
  size_t eat_ident_chars(size_t k) const {
    while (id_cont_at(k)) k = next_char(k);
    return k;
  }

  void fail_at(Pos p, std::string message) {
    // The first error wins; later ones are dropped.
    if (out_.error) return;
    out_.error = LexError{std::move(message), p.line, p.column};
  }
  void fail(size_t offset, std::string message) { fail_at(lines_.at(offset), std::move(message)); }

  // Takes a resolved start for groups, which began long before `end`. Span ids are indexes into
  // the table, in the order the spans are added.
  SpanId add_span(Pos start, size_t end) {
    const Pos e = lines_.at(end);
    out_.spans.push_back(LineSpan{start.line, start.column, e.line, e.column});
    return static_cast<SpanId>(out_.spans.size() - 1);
  }
  // The start is resolved as an argument, before the other overload asks for the end, which keeps
  // the tracker's offsets increasing.
  SpanId add_span(size_t start, size_t end) { return add_span(lines_.at(start), end); }

  void push(const Token& t) {
    out_.tokens.push(t);
    // Any token breaks a run of punctuation. push_source_punct sets the field again after its own
    // push.
    last_punct_ = kNone;
  }
  void push_ident(std::string_view text, bool raw, SpanId span) {
    Token t;
    t.kind = TokKind::Ident;
    t.raw = raw;
    t.set_text(out_.texts.add(from_std(text)));
    t.span = span;
    push(t);
  }
  void push_literal(std::string_view text, SpanId span) {
    Token t;
    t.kind = TokKind::Literal;
    t.set_text(out_.texts.add(from_std(text)));
    t.span = span;
    push(t);
  }
  // Punctuation generated or split off another token: never joined to what
  // came before it.
  void push_punct(char c, bool joint, SpanId span) {
    Token t;
    t.kind = TokKind::Punct;
    t.ch = c;
    t.joint = joint;
    t.span = span;
    push(t);
  }
  // Punctuation written in the source: joins the punctuation right before it.
  void push_source_punct(char c, size_t offset) {
    // Jointness is known only when the next punctuation arrives, so it is set on the earlier
    // token. In `->` at offset 5, `-` records end 6 and `>` starts at 6, so `-` becomes joint; in
    // `- >` the offsets differ and it stays alone.
    if (last_punct_ != kNone && last_punct_end_ == offset) out_.tokens.toks[last_punct_].joint = true;
    push_punct(c, false, add_span(offset, offset + 1));
    last_punct_ = out_.tokens.size() - 1;
    last_punct_end_ = offset + 1;
  }

  void skip_shebang() {
    if (starts_with(0, "\xEF\xBB\xBF")) i_ = 3;
    if (!starts_with(i_, "#!")) return;
    // `#![attr]` on the first line is an inner attribute, not a shebang.
    size_t k = i_ + 2;
    while (k < text_.size() && has(text_[k], kSpace)) ++k;
    // Leaves i_ at the `#`, so the attribute is lexed as ordinary tokens. The whitespace skipped
    // above may include newlines.
    if (at(k) == '[') return;
    while (i_ < text_.size() && text_[i_] != '\n') ++i_;
  }

  // The order of the tests matters. Comments come before the punctuation `/`, raw identifiers
  // before raw strings, and literal prefixes such as `b"` before identifiers, which would
  // otherwise swallow the `b`. Each call either consumes at least one byte or sets the error.
  void step() {
    const size_t start = i_;
    const char c = text_[i_];
    if (has(c, kSpace)) {
      ++i_;
    } else if (const size_t n = unicode_space_len(i_)) {
      i_ += n;
    } else if (c == '/' && at(i_ + 1) == '/') {
      line_comment();
    } else if (c == '/' && at(i_ + 1) == '*') {
      block_comment();
    } else if (c == 'r' && at(i_ + 1) == '#' && id_start_at(i_ + 2)) {
      const size_t end = eat_ident_chars(i_ + 2);
      i_ = end;
      // The text leaves out `r#`: `r#type` spans six bytes and gives the four of `type`.
      push_ident(text_.substr(start + 2, end - start - 2), true, add_span(start, end));
    } else if (c == 'r' && (at(i_ + 1) == '#' || at(i_ + 1) == '"')) {
      raw_string(start, 1);
    } else if ((c == 'b' || c == 'c') && at(i_ + 1) == 'r' && (at(i_ + 2) == '#' || at(i_ + 2) == '"')) {
      raw_string(start, 2);
    } else if ((c == 'b' || c == 'c') && at(i_ + 1) == '"') {
      // Puts i_ on the quote, where quoted_string expects it, while `start` still points at the
      // prefix.
      i_ += 1;
      quoted_string(start);
    } else if (c == 'b' && at(i_ + 1) == '\'') {
      i_ += 2;
      if (!single_quoted()) return fail(start, "unterminated byte constant");
      finish_literal(start);
    } else if (has(c, kIdStart)) {
      i_ = eat_ident_chars(i_);
      push_ident(text_.substr(start, i_ - start), false, add_span(start, i_));
    } else if (has(c, kDigit)) {
      number();
      finish_literal(start);
    } else if (c == '"') {
      quoted_string(start);
    } else if (c == '\'') {
      quote(start);
    } else if (has(c, kPunct)) {
      ++i_;
      push_source_punct(c, start);
    } else if (c == '(' || c == '[' || c == '{') {
      ++i_;
      open_group(c == '(' ? Delim::Paren : c == '[' ? Delim::Bracket : Delim::Brace, start);
    } else if (c == ')' || c == ']' || c == '}') {
      ++i_;
      close_group(c == ')' ? Delim::Paren : c == ']' ? Delim::Bracket : Delim::Brace, start);
    } else {
      std::string message = "unknown start of token";
      // Only a printable ASCII character is quoted in the message; a control character gets the
      // bare text.
      if (c > ' ' && c < 0x7F) (message += ": ") += c;
      fail(start, std::move(message));
    }
  }

  void open_group(Delim d, size_t start) {
    Token t;
    t.kind = TokKind::Open;
    t.delim = d;
    const Pos p = lines_.at(start);
    // Only the opening delimiter's span is known here. The group's full span is filled in by
    // close_group.
    t.open_span = add_span(p, start + 1);
    push(t);
    stack_.push_back(OpenGroup{static_cast<uint32_t>(out_.tokens.size() - 1), d, p});
  }

  void close_group(Delim d, size_t start) {
    if (stack_.empty()) return fail(start, std::string("unexpected closing delimiter `") + close_char(d) + "`");
    const OpenGroup g = stack_.back();
    if (g.delim != d) return fail(start, std::string("mismatched closing delimiter `") + close_char(d) + "`");
    stack_.pop_back();
    // The closing delimiter's start must be resolved before the group's span below, which moves
    // the tracker to start + 1.
    const Pos p = lines_.at(start);
    out_.tokens.toks[g.token].span = add_span(g.start, start + 1);
    Token t;
    t.kind = TokKind::Close;
    t.delim = d;
    t.span = add_span(p, start + 1);
    push(t);
  }

  void line_comment() {
    const size_t start = i_;
    size_t end = i_;
    while (end < text_.size() && text_[end] != '\n') ++end;
    i_ = end;
    const bool inner = at(start + 2) == '!';
    // Exactly three slashes make a doc comment; `////` is a plain comment and leaves no token.
    const bool outer = at(start + 2) == '/' && at(start + 3) != '/';
    if (inner || outer) doc_comment(start, end, text_.substr(start + 3, end - start - 3), inner);
  }

  void block_comment() {
    const size_t start = i_;
    const bool inner = at(start + 2) == '!';
    const bool outer = at(start + 2) == '*' && at(start + 3) != '*' && at(start + 3) != '/';
    size_t k = start + 2;
    size_t depth = 1;
    while (depth > 0) {
      if (k >= text_.size()) return fail(start, "unterminated block comment");
      if (text_[k] == '/' && at(k + 1) == '*') {
        ++depth;
        k += 2;
      } else if (text_[k] == '*' && at(k + 1) == '/') {
        --depth;
        k += 2;
      } else {
        ++k;
      }
    }
    i_ = k;
    if (inner || outer) doc_comment(start, k, text_.substr(start + 3, k - start - 5), inner);
  }

  // `/// hi` becomes `#`, `[`, `doc`, `=`, `" hi"`, `]`. The brackets are pushed in pairs here and
  // bypass stack_, so they can't affect the matching of source delimiters.
  void doc_comment(size_t start, size_t end, std::string_view body, bool inner) {
    const SpanId span = add_span(start, end);
    push_punct('#', false, span);
    if (inner) push_punct('!', false, span);
    Token open;
    open.kind = TokKind::Open;
    open.delim = Delim::Bracket;
    open.span = span;
    open.open_span = span;
    push(open);
    push_ident("doc", false, span);
    push_punct('=', false, span);
    push_literal(escape_doc(body), span);
    Token close;
    close.kind = TokKind::Close;
    close.delim = Delim::Bracket;
    close.span = span;
    push(close);
  }

  // The string literal the compiler writes for a doc comment's text.
  static std::string escape_doc(std::string_view body) {
    std::string s = "\"";
    s.reserve(body.size() + 2);
    for (size_t k = 0; k < body.size();) {
      const char ch = body[k];
      const auto u = static_cast<unsigned char>(ch);
      if (u >= 0x80) {
        const size_t n = utf8_len(u);
        // A sequence with a missing or wrong continuation byte decodes to U+FFFD, which is not in
        // the escape table, so its bytes are copied unchanged.
        const uint32_t cp = decode_utf8(body, k, n);
        if (escaped_code_point(cp)) {
          append_unicode_escape(s, cp);
        } else {
          s.append(body.substr(k, n));
        }
        k += n;
        continue;
      }
      ++k;
      switch (ch) {
        case '\0': s += "\\0"; break;
        case '\t': s += "\\t"; break;
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        case '\'': s += "\\'"; break;
        default:
          if (u < 0x20 || u == 0x7F) {
            append_unicode_escape(s, u);
          } else {
            s += ch;
          }
      }
    }
    s += '"';
    return s;
  }

  static void append_unicode_escape(std::string& s, uint32_t cp) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    char digits[8];
    size_t n = 0;
    do {
      digits[n++] = kHexDigits[cp & 0xF];
      cp >>= 4;
    } while (cp != 0 && n < sizeof digits);
    s += "\\u{";
    while (n > 0) s += digits[--n];
    s += '}';
  }

  // The code point of the UTF-8 sequence of length n at k (U+FFFD if malformed).
  static uint32_t decode_utf8(std::string_view text, size_t k, size_t n) {
    if (k + n > text.size()) return 0xFFFD;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 80
    // 8B that is 2, then 0x80, then 0x200B.
    uint32_t cp = static_cast<unsigned char>(text[k]) & (0x7F >> n);
    for (size_t j = 1; j < n; ++j) {
      const auto c = static_cast<unsigned char>(text[k + j]);
      if ((c & 0xC0) != 0x80) return 0xFFFD;
      cp = (cp << 6) | (c & 0x3F);
    }
    return cp;
  }

  // `"..."` from the opening quote at i_; `start` is where the literal (with any
  // prefix) begins.
  void quoted_string(size_t start) {
    size_t k = i_ + 1;
    for (;;) {
      if (k >= text_.size()) return fail(start, "unterminated double quote string");
      const char c = text_[k];
      if (c == '"') break;
      // A backslash takes the next byte with it, so `\"` does not end the string but the quote in
      // `\\"` does.
      k += (c == '\\' && k + 1 < text_.size()) ? 2 : 1;
    }
    i_ = k + 1;
    finish_literal(start);
  }

  // `r#"..."#` and friends; `prefix` is the length of `r`, `br` or `cr`.
  void raw_string(size_t start, size_t prefix) {
    size_t k = start + prefix;
    size_t hashes = 0;
    while (at(k) == '#') ++hashes, ++k;
    if (at(k) != '"') return fail(start, "invalid raw string literal: expected `\"` after the `#`s");
    ++k;
    for (;;) {
      if (k >= text_.size()) return fail(start, "unterminated raw string");
      if (text_[k] == '"') {
        // The string ends only at a quote followed by as many `#` as opened it. In `r#"a"b"#` the
        // middle quote has none, so the scan goes on.
        size_t h = 0;
        while (h < hashes && at(k + 1 + h) == '#') ++h;
        if (h == hashes) {
          k += 1 + hashes;
          break;
        }
      }
      ++k;
    }
    i_ = k;
    finish_literal(start);
  }

  // The body of a character or byte literal, i_ just after the opening quote;
  // mirrors the compiler's rules for where an unclosed one stops.
  bool single_quoted() {
    // One character and a quote. This shortcut accepts `'/'`, which the loop below would stop at;
    // escapes and longer bodies go to the loop.
    if (i_ < text_.size() && text_[i_] != '\\' && at(next_char(i_)) == '\'') {
      i_ = next_char(i_) + 1;
      return true;
    }
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '\'') {
        ++i_;
        return true;
      }
      if (c == '/' || (c == '\n' && at(i_ + 1) != '\'')) return false;
      // The character after a backslash is skipped whole, so the escaped quote in `'\''` does not
      // end the literal.
      i_ = c == '\\' && i_ + 1 < text_.size() ? next_char(i_ + 1) : next_char(i_);
    }
    return false;
  }

  // A quote: a lifetime or label (`'a`, `'r#a`), or a character literal.
  void quote(size_t start) {
    const size_t c1 = start + 1;
    // The character after the first one decides: `'a'` is a literal, while `'a,` is a lifetime.
    // Digits are let through so that `'1x` gets its own message below.
    const bool can_be_lifetime = c1 < text_.size() && at(next_char(c1)) != '\'' &&
                                 (id_start_at(c1) || has(text_[c1], kDigit));
    i_ = c1;
    if (!can_be_lifetime) {
      if (!single_quoted()) return fail(start, "unterminated character literal");
      return finish_literal(start);
    }
    bool raw = false;
    size_t name = c1;
    if (text_[c1] == 'r' && at(c1 + 1) == '#' && id_start_at(c1 + 2)) {
      raw = true;
      name = c1 + 2;
    }
    // The first character is stepped over unchecked because it may be a digit.
    i_ = eat_ident_chars(next_char(name));
    if (!raw && at(i_) == '\'') {  // `'ab'`: a malformed character literal
      ++i_;
      return finish_literal(start);
    }
    // Tested only after the closing quote, so `'12'` is still taken as one literal.
    if (has(text_[c1], kDigit)) return fail(start, "lifetimes cannot start with a number");
    const SpanId span = add_span(start, i_);
    push_punct('\'', true, span);
    push_ident(text_.substr(name, i_ - name), raw, span);
  }

  // Underscores are consumed but don't count as digits, so `_` alone returns false.
  bool eat_digits(uint8_t cls) {
    bool any = false;
    for (; i_ < text_.size(); ++i_) {
      const char c = text_[i_];
      if (has(c, cls)) {
        any = true;
      } else if (c != '_') {
        break;
      }
    }
    return any;
  }
  void eat_exponent() {
    ++i_;  // e or E
    if (at(i_) == '+' || at(i_) == '-') ++i_;
    // The result is ignored: an exponent without digits stays in the literal's text.
    eat_digits(kDigit);
  }

  // An integer or float without its suffix, i_ at its first digit. `1.` is a
  // float, but `1..2` and `1.foo()` start with the integer `1`.
  void number() {
    const char first = text_[i_++];
    if (first == '0' && (at(i_) == 'b' || at(i_) == 'o' || at(i_) == 'x')) {
      const bool hex = at(i_) == 'x';
      ++i_;
      // With no digit after the base prefix, neither a fraction nor an exponent is looked for.
      // Digits too large for the base, as in `0b12`, are taken here.
      if (!eat_digits(hex ? kHex : kDigit)) return;
    } else {
      eat_digits(kDigit);
    }
    // Three cases: `1..2` has a second dot and `1.foo()` a name, so both leave the dot alone;
    // `1.5` and `1.` take it.
    if (at(i_) == '.' && at(i_ + 1) != '.' && !id_start_at(i_ + 1)) {
      ++i_;
      if (has(at(i_), kDigit)) {
        eat_digits(kDigit);
        if (at(i_) == 'e' || at(i_) == 'E') eat_exponent();
      }
    } else if (at(i_) == 'e' || at(i_) == 'E') {
      eat_exponent();
    }
  }

  // Takes the literal's suffix, if any, and pushes the literal.
  void finish_literal(size_t start) {
    // A suffix must begin like an identifier, as `f32` does in `1.0f32`. It applies to strings and
    // characters as well as numbers.
    if (id_start_at(i_)) i_ = eat_ident_chars(next_char(i_));
    push_literal(text_.substr(start, i_ - start), add_span(start, i_));
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string_view text_;
  LineTracker lines_;
  // Byte offset of the next unread character.
  size_t i_ = 0;
  Lexed out_;
  std::vector<OpenGroup> stack_;
  size_t last_punct_ = kNone;  // the token that a punctuation at last_punct_end_ joins
  size_t last_punct_end_ = 0;
};

// The compiler reads a CRLF line ending as one newline.
inline std::string normalize_newlines(std::string_view source) {
  std::string s;
  s.reserve(source.size());
  for (size_t k = 0; k < source.size(); ++k) {
    // Only the `\r` is dropped, so the `\n` still ends the line; a `\r` without a `\n` after it is
    // kept.
    if (source[k] == '\r' && k + 1 < source.size() && source[k + 1] == '\n') continue;
    s += source[k];
  }
  return s;
}

}  // namespace faultry::lex_detail

namespace faultry {

Lexed lex(std::string_view source) {
  // Span ids must stay below kCallSite; a source this large is not a Rust file.
  if (source.size() >= (size_t{1} << 30)) {
    Lexed out;
    out.error = LexError{"source file too large", 1, 1};
    return out;
  }
  // The lexer only views this string, so it has to stay alive until run() returns. Offsets and
  // columns refer to this text, not to `source`.
  const std::string text = lex_detail::normalize_newlines(source);
  return lex_detail::Lexer(text).run();
}

}  // namespace faultry
