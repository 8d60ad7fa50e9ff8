// Values of string and integer literals, read from the literal's exact source
// text (prefix and suffix included, as the compiler hands it over).
#include <stdint.h>

#include "syntax/byte_runs.hpp"
#include "syntax/literal.hpp"

namespace faultry::syntax::literal_detail {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A character that may start or continue an identifier (a literal's suffix is
// one). Past ASCII, the compiler's lexer has checked the token already.
bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// The value of a hex digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(String& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The one-character escapes of a string literal, after the backslash.
struct SimpleEscape {
  char written;
  char value;
};
constexpr SimpleEscape kSimpleEscapes[] = {
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}, {'0', '\0'}, {'\'', '\''}, {'"', '"'},
};

// What ends a run of characters that are their own value in a string literal.
constexpr ByteSet cooked_stops() {
  ByteSet s{};
  s.has[static_cast<unsigned char>('"')] = true;
  s.has[static_cast<unsigned char>('\\')] = true;
  s.has[static_cast<unsigned char>('\r')] = true;
  return s;
}
constexpr ByteSet kCookedStops = cooked_stops();

// `"..."`: escapes resolved. False on a malformed escape or text after the
// closing quote (a suffix).
bool cooked_string(Str s, String& value) {
  size_t i = 1;
  String out;
  const char* p = s.data();
  const size_t n = s.size();
  while (i < n) {
    // A run of plain characters at once.
    const size_t j = run_end(p, i, n, kCookedStops);
    out.append(p + i, j - i);
    i = j;
    if (i >= n) break;
    char c = s[i];
    if (c == '"') {
      if (i + 1 != s.size()) return false;
      value = move(out);
      return true;
    }
    if (c != '\\') {
      // The compiler reads CRLF line ends as LF before it lexes.
      if (!(c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    char e = s[i + 1];
    i += 2;
    bool simple = false;
    for (const SimpleEscape& se : kSimpleEscapes) {
      if (se.written == e) {
        out += se.value;
        simple = true;
        break;
      }
    }
    if (simple) continue;
    if (e == '\n' || e == '\r') {
      // A line continuation: the newline and the whitespace after it vanish.
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    } else if (e == 'x') {
      if (i + 2 > s.size()) return false;
      int hi = hex_value(s[i]);
      int lo = hex_value(s[i + 1]);
      if (hi < 0 || lo < 0 || hi > 7) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (e == 'u') {
      if (i >= s.size() || s[i] != '{') return false;
      ++i;
      uint32_t cp = 0;
      int digits = 0;
      while (i < s.size() && s[i] != '}') {
        if (s[i] == '_' && digits > 0) {
          ++i;
          continue;
        }
        int h = hex_value(s[i]);
        if (h < 0 || ++digits > 6) return false;
        cp = cp * 16 + static_cast<uint32_t>(h);
        ++i;
      }
      if (i >= s.size() || digits == 0) return false;
      ++i;
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      append_utf8(out, cp);
    } else {
      return false;
    }
  }
  return false;
}

// `r"..."`, `r#"..."#`: the text between the quotes, taken as it stands.
bool raw_string(Str s, String& value) {
  size_t hashes = 0;
  size_t i = 1;
  while (i < s.size() && s[i] == '#') {
    ++hashes;
    ++i;
  }
  if (i >= s.size() || s[i] != '"') return false;
  size_t begin = i + 1;
  // The closing quote and hashes end the text; a suffix after them is refused.
  if (s.size() < begin + 1 + hashes) return false;
  size_t close = s.size() - 1 - hashes;
  if (s[close] != '"' || close < begin) return false;
  for (size_t k = close + 1; k < s.size(); ++k) {
    if (s[k] != '#') return false;
  }
  String out;
  for (size_t k = begin; k < close; ++k) {
    if (!(s[k] == '\r' && k + 1 < close && s[k + 1] == '\n')) out += s[k];
  }
  value = move(out);
  return true;
}

// Digits of an integer in `radix`, `_` separators allowed; the suffix starts at
// the first character that is no digit of the radix.
bool int_digits(Str s, size_t i, unsigned radix, IntLiteral& out) {
  uint64_t value = 0;
  bool too_large = false;
  bool any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_') continue;
    int d = hex_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) {
      // Decimal digits beyond an octal or binary radix are malformed, not a suffix.
      if (d >= 0 && d < 10) return false;
      break;
    }
    any = true;
    uint64_t ud = static_cast<uint64_t>(d);
    if (value > (UINT64_MAX - ud) / radix) {
      too_large = true;
      value = UINT64_MAX;
    } else if (!too_large) {
      value = value * radix + ud;
    }
  }
  if (!any) return false;
  Str suffix = s.substr(i);
  if (!suffix.empty()) {
    if (!is_ident_start(suffix[0])) return false;
    for (char c : suffix) {
      if (!is_ident_char(c)) return false;
    }
  }
  out.value = value;
  out.too_large = too_large;
  out.suffix = suffix;
  return true;
}

// The shape of a decimal number literal: where its digits end, and whether a
// fraction or an exponent makes it a float.
struct DecimalShape {
  bool valid = false;
  bool has_fraction_or_exponent = false;
  size_t suffix_begin = 0;
};

DecimalShape decimal_shape(Str s) {
  DecimalShape shape;
  if (s.empty() || !is_digit(s[0])) return shape;
  size_t i = 0;
  while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    shape.has_fraction_or_exponent = true;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    while (j < s.size() && s[j] == '_') ++j;
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && (is_digit(s[j]) || s[j] == '_')) ++j;
      shape.has_fraction_or_exponent = true;
      i = j;
    }
  }
  for (size_t k = i; k < s.size(); ++k) {
    if (!(k == i ? is_ident_start(s[k]) : is_ident_char(s[k]))) return shape;
  }
  shape.valid = true;
  shape.suffix_begin = i;
  return shape;
}

bool is_radix_prefixed(Str s) {
  return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b');
}

}  // namespace faultry::syntax::literal_detail

namespace faultry::syntax {

bool string_literal_value(const Token& lit, String& value) {
  if (lit.kind != TokKind::Literal || lit.text_len == 0) return false;
  const Str s = lit.text();
  if (s[0] == '"') return literal_detail::cooked_string(s, value);
  if (s[0] == 'r' && s.size() > 1 && (s[1] == '"' || s[1] == '#')) return literal_detail::raw_string(s, value);
  return false;
}

bool is_string_literal(const Token& lit) {
  // The usual literal needs no value made to tell.
  if (lit.kind == TokKind::Literal && is_plain_string_literal(lit.text_ptr, lit.text_len)) return true;
  String scratch;
  return string_literal_value(lit, scratch);
}

bool int_literal(const Token& lit, IntLiteral& out) {
  if (lit.kind != TokKind::Literal) return false;
  const Str s = lit.text();
  if (literal_detail::is_radix_prefixed(s)) {
    unsigned radix = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    return literal_detail::int_digits(s, 2, radix, out);
  }
  literal_detail::DecimalShape shape = literal_detail::decimal_shape(s);
  if (!shape.valid || shape.has_fraction_or_exponent) return false;
  const Str suffix = s.substr(shape.suffix_begin);
  if (suffix == "f32" || suffix == "f64") return false;  // `2f64` is a float
  return literal_detail::int_digits(s, 0, 10, out);
}

bool is_float_literal(const Token& lit) {
  const Str s = lit.text();
  if (lit.kind != TokKind::Literal || literal_detail::is_radix_prefixed(s)) return false;
  literal_detail::DecimalShape shape = literal_detail::decimal_shape(s);
  if (!shape.valid) return false;
  if (shape.has_fraction_or_exponent) return true;
  const Str suffix = s.substr(shape.suffix_begin);
  return suffix == "f32" || suffix == "f64";
}

}  // namespace faultry::syntax
