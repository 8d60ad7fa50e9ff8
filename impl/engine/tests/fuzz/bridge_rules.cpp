#include "bridge_rules.hpp"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

#include "cli/lex.hpp"
#include "cli/std_text.hpp"
#include "entry.hpp"
#include "syntax/literal.hpp"
#include "syntax/words.hpp"

namespace faultry::fuzz {
namespace {

// The characters of the bridge's PUNCT_CHARS, which `Punct::new` all takes.
constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A plain or raw string literal, possibly with a suffix (no byte or C strings).
bool is_str_literal(std::string_view text) {
  return !text.empty() && (text[0] == '"' || (text.size() > 1 && text[0] == 'r' && (text[1] == '"' || text[1] == '#')));
}

// What the output may reuse or point at: the input's identifiers and literal
// texts, and every span id it holds.
struct InputFacts {
  std::unordered_set<std::string> idents;      // `r#` + name for raw ones
  std::unordered_set<SpanId> dollar_crates;     // span ids of `$crate` tokens
  std::unordered_set<std::string> literals;
  std::unordered_set<SpanId> spans;

  explicit InputFacts(const TokenStream& input) {
    for (const Token& t : input.toks) {
      spans.insert(t.span);
      if (t.kind == TokKind::Open) spans.insert(t.open_span);
      if (t.resolved_elsewhere) spans.insert(t.resolved_at);
      if (t.kind == TokKind::Ident) {
        idents.insert(key(t));
        if (!t.raw && std_view(t.text()) == "$crate") dollar_crates.insert(t.span);
      }
      if (t.kind == TokKind::Literal) literals.insert(std::string(std_view(t.text())));
    }
    spans.erase(kCallSite);
  }

  static std::string key(const Token& t) { return (t.raw ? std::string("r#") : std::string()) += std_view(t.text()); }
  bool valid_span(SpanId s) const { return s == kCallSite || spans.count(s) != 0; }
};

class Checker {
 public:
  Checker(const TokenStream& input, const TokenStream& output, IdentRule rule)
      : facts_(input), output_(output), rule_(rule) {}

  std::vector<Violation> run() {
    std::vector<Delim> open;
    for (i_ = 0; i_ < output_.toks.size(); ++i_) {
      const Token& t = output_.toks[i_];
      switch (t.kind) {
        case TokKind::Ident: ident(t); break;
        case TokKind::Literal: literal(t); break;
        case TokKind::Punct:
          if (t.ch == '\0' || kPunctChars.find(t.ch) == std::string_view::npos)
            fail("punctuation `" + std::string(1, t.ch) + "` is not one Punct::new takes");
          break;
        case TokKind::Open: open.push_back(t.delim); break;
        case TokKind::Close:
          if (open.empty()) {
            fail("a group closes that was never opened");
          } else {
            if (open.back() != t.delim) fail("a group closes with another delimiter than it opened with");
            open.pop_back();
          }
          break;
      }
      // Close tokens carry no span of their own on the way out.
      if (t.kind != TokKind::Close && !facts_.valid_span(t.span))
        fail("span id " + std::to_string(t.span) + " is not one of the input's");
      if (t.resolved_elsewhere && t.resolved_at != kMixedSite && !facts_.valid_span(t.resolved_at))
        fail("resolved_at span id " + std::to_string(t.resolved_at) + " is not one of the input's");
    }
    if (!open.empty()) {
      i_ = output_.toks.empty() ? 0 : output_.toks.size() - 1;
      fail(std::to_string(open.size()) + " group(s) left open at the end");
    }
    return std::move(violations_);
  }

 private:
  void fail(std::string message) { violations_.push_back(Violation{i_, std::move(message)}); }

  void ident(const Token& t) {
    const std::string shown = InputFacts::key(t);
    if (!valid_utf8(std_view(t.text()))) return fail("identifier is not valid UTF-8");
    // The bridge makes a known identifier without a check of its own.
    if (t.known_ident && !constructible_ident(std_view(t.text()), t.raw))
      return fail("identifier `" + shown + "` is flagged known but is not one Ident::new makes");
    if (rule_ == IdentRule::kReuseInput) {
      if (facts_.idents.count(shown) != 0 || constructible_ident(std_view(t.text()), t.raw)) return;
      if (!is_ascii(std_view(t.text()))) return fail("non-ASCII identifier `" + shown + "` that the input does not have");
      return fail("identifier `" + shown + "` is neither the input's nor one Ident::new makes");
    }
    if (!t.raw && std_view(t.text()) == "$crate") {
      if (facts_.dollar_crates.count(t.span) == 0)
        fail("`$crate` at a span where the input has none");
      return;
    }
    // Ident::new checks a non-ASCII name by the XID rules, which an input
    // identifier has passed.
    if (!is_ascii(std_view(t.text()))) {
      if (facts_.idents.count(shown) == 0) fail("non-ASCII identifier `" + shown + "` that the input does not have");
      return;
    }
    if (!constructible_ident(std_view(t.text()), t.raw)) fail("identifier `" + shown + "` is not one Ident::new makes");
  }

  void literal(const Token& t) {
    const std::string text(std_view(t.text()));
    if (!literal_from_str(text)) return fail("literal text `" + text + "` is not one literal");
    std::string value;
    if (is_str_literal(text) && !syntax::string_literal_value(t, value) && facts_.literals.count(text) == 0)
      fail("malformed string literal `" + text + "` that the input does not have");
  }

  InputFacts facts_;
  const TokenStream& output_;
  IdentRule rule_;
  size_t i_ = 0;
  std::vector<Violation> violations_;
};

// The text of the token at i, for messages.
std::string token_text(const TokenStream& ts, size_t i) {
  if (i >= ts.toks.size()) return "";
  TokenStream one;
  one.push(ts.toks[i]);
  return to_std(print_tokens(one));
}

// Control characters as `\xNN`, so that a message shows every byte.
std::string printable(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TokenStream as_macro_output(const TokenStream& lexed) {
  TokenStream out;
  std::vector<bool> invisible;  // of each open group: its delimiters were `@( )`
  const PodVector<Token>& toks = lexed.toks;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    const bool next_is_paren = i + 1 < toks.size() && toks[i + 1].is_open(Delim::Paren);
    if (t.is_punct('$') && i + 1 < toks.size() && toks[i + 1].is_ident("crate")) {
      Token dollar_crate = toks[++i];
      dollar_crate.set_text("$crate"_t);
      out.push(dollar_crate);
    } else if (t.is_punct('@') && next_is_paren) {
      Token open = toks[++i];
      open.delim = Delim::None;
      out.push(open);
      invisible.push_back(true);
    } else if (t.kind == TokKind::Open) {
      out.push(t);
      invisible.push_back(false);
    } else if (t.kind == TokKind::Close && !invisible.empty()) {
      Token close = t;
      if (invisible.back()) close.delim = Delim::None;
      invisible.pop_back();
      out.push(close);
    } else {
      out.push(t);
    }
  }
  return out;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool constructible_ident(std::string_view name, bool raw) {
  if (name.empty() || !is_ascii(name)) return false;
  const auto start = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!start(name[0])) return false;
  for (char c : name.substr(1))
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return !(raw && syntax::is_never_raw(from_std(name)));
}

bool literal_from_str(std::string_view text) {
  if (!valid_utf8(text)) return false;
  // A minus sign glued to an integer or a float makes one negative literal.
  if (!text.empty() && text[0] == '-') {
    text.remove_prefix(1);
    if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  }
  // One literal token covering all of the text: no whitespace, comment or other
  // token around it (the lexer would skip a byte-order mark or a shebang line,
  // and drop a CR before LF, all of which change the token's text).
  const Lexed lexed = lex(text);
  return !lexed.error && lexed.tokens.size() == 1 && lexed.tokens.toks[0].kind == TokKind::Literal &&
         std_view(lexed.tokens.toks[0].text()) == text;
}

std::vector<Violation> bridge_violations(const TokenStream& input, const TokenStream& output, IdentRule rule) {
  return Checker(input, output, rule).run();
}

std::string describe(const TokenStream& output, const std::vector<Violation>& violations) {
  std::string s;
  for (const Violation& v : violations) {
    const size_t from = v.token >= 3 ? v.token - 3 : 0;
    std::string context;
    for (size_t k = from; k < output.toks.size() && k <= v.token + 3; ++k) {
      if (!context.empty()) context += ' ';
      if (k == v.token) context += ">>";
      context += token_text(output, k);
      if (k == v.token) context += "<<";
    }
    s += "token " + std::to_string(v.token) + ": " + printable(v.message) + "  [" + printable(context) + "]\n";
  }
  return s;
}

namespace {

// `input` (encoded as `bytes`) through the C entry with and without `provide`.
std::string expand_and_check(const TokenStream& input, const std::vector<uint8_t>& bytes, IdentRule rule) {
  for (const uint32_t flags : {FAULTRY_FLAG_PROVIDE, 0u}) {
    const std::string with = flags == 0 ? "without provide: " : "with provide: ";
    faultry_buffer out{nullptr, 0};
    if (faultry_expand(bytes.data(), bytes.size(), flags, &out) != 0) return with + "faultry_expand failed\n";
    // The decoded tokens' texts point into the engine's buffer: freed once checked.
    TokenStream output;
    const bool decoded = decode_tokens(out.ptr, out.len, output);
    std::string problem;
    if (!decoded) {
      problem = with + "the output does not decode\n";
    } else {
      const std::vector<Violation> violations = bridge_violations(input, output, rule);
      if (!violations.empty()) problem = with + "the bridge cannot rebuild the output:\n" + describe(output, violations);
    }
    faultry_free(&out);
    if (!problem.empty()) return problem;
  }
  return "";
}

}  // namespace

std::string check_expansion(std::string_view text, IdentRule rule) {
  if (!valid_utf8(text)) return "";
  const Lexed lexed = lex(text);
  if (lexed.error) return "";
  // The compiler's lexer refuses a carriage return inside a literal (one left
  // after CRLF became LF), which this lexer lets through.
  for (const Token& t : lexed.tokens.toks)
    if (t.kind == TokKind::Literal && std_view(t.text()).find('\r') != std::string_view::npos) return "";
  TokenStream tokens = as_macro_output(lexed.tokens);
  as_bridge_writes(tokens);
  std::vector<uint8_t> bytes;
  encode_tokens(tokens, bytes);
  return expand_and_check(tokens, bytes, rule);
}

bool compiler_like(const TokenStream& input) {
  for (const Token& t : input.toks) {
    if (t.kind == TokKind::Ident && !constructible_ident(std_view(t.text()), t.raw)) {
      const bool raw_keyword = t.raw && std_view(t.text()) != "_" && constructible_ident(std_view(t.text()), false);
      if (!raw_keyword && (t.raw || std_view(t.text()) != "$crate")) return false;
    }
    if (t.kind == TokKind::Literal &&
        (!literal_from_str(std_view(t.text())) || std_view(t.text()).find('\r') != std::string_view::npos))
      return false;
  }
  // Punctuation and groups as for output; any span of its own is the input's.
  return bridge_violations(input, input).empty();
}

void as_bridge_writes(TokenStream& input) {
  for (Token& t : input.toks) {
    t.resolved_elsewhere = false;
    if (t.kind == TokKind::Ident) t.known_ident = constructible_ident(std_view(t.text()), t.raw);
  }
}

std::string check_decoded_expansion(const uint8_t* bytes, size_t len) {
  TokenStream input;
  if (!decode_tokens(bytes, len, input) || !compiler_like(input)) return "";
  as_bridge_writes(input);
  std::vector<uint8_t> encoded;
  encode_tokens(input, encoded);
  return expand_and_check(input, encoded, IdentRule::kReuseInput);
}

}  // namespace faultry::fuzz
