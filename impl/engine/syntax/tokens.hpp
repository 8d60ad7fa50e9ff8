// Token trees, spans and the flat token vector every stage of the engine works on.
//
// A token stream is one flat vector: a group is an Open token, its contents and a
// Close token. Span ids index the host's span table for the call (the proc-macro
// side, or the CLI's line/column table); kCallSite stands for the derive's call site.
// A token is a plain 32-byte value: copying a stream is one memcpy. Its text is a
// pointer and a length into characters that live for the call (see Text).
#pragma once

#include <stddef.h>      // size_t
#include <stdint.h>      // fixed-width ids
#include <string.h>      // text comparison

#include "syntax/pod_vector.hpp"
#include "syntax/text.hpp"

namespace faultry {

using SpanId = uint32_t;
constexpr SpanId kCallSite = 0xFFFFFFFFu;
// Only as a `resolved_at`: `Span::mixed_site()`, where local names resolve as at the
// derive's definition and so find none of the user's.
constexpr SpanId kMixedSite = 0xFFFFFFFEu;

// The numbering is the tag of a token's record in the bridge's wire encoding.
enum class TokKind : uint8_t { Ident = 0, Punct = 1, Literal = 2, Open = 3, Close = 4 };
// The numbering is the bridge's wire encoding of a delimiter.
enum class Delim : uint8_t { Paren = 0, Brace = 1, Bracket = 2, None = 3 };

// A token's text: a view of characters that live for the whole call. They are
// the input bytes (the decoder's tokens point into them), a string literal of
// the engine's (a StaticText, `"..."_t`), or a TextArena of the call. A Text is
// made from those only, never from a String or a character array, so no
// token can point into a temporary or a buffer that is written again.
class Text {
 public:
  constexpr Text() = default;
  // A character array may be a local buffer, not a literal: write `"..."_t`.
  template <size_t N>
  Text(const char (&)[N]) = delete;
  // Characters the caller knows to outlive the call (the input, the arena's).
  static constexpr Text borrow(const char* p, size_t n) { return Text(p, n); }

  constexpr const char* data() const { return ptr_; }
  constexpr size_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }
  constexpr char operator[](size_t i) const { return ptr_[i]; }
  constexpr Str view() const { return Str(ptr_, len_); }
  constexpr operator Str() const { return view(); }  // NOLINT: reads as text
  // A piece of the text, which lives as long as the whole.
  Text substr(size_t pos, size_t n = static_cast<size_t>(-1)) const {
    if (pos > len_) pos = len_;
    if (n > len_ - pos) n = len_ - pos;
    return Text(ptr_ + pos, n);
  }
  // Equal to the NUL-terminated `s`.
  bool equals(const char* s) const {
    for (uint32_t i = 0; i < len_; ++i) {
      if (s[i] != ptr_[i] || s[i] == '\0') return false;
    }
    return s[len_] == '\0';
  }

 private:
  constexpr Text(const char* p, size_t n) : ptr_(p), len_(static_cast<uint32_t>(n)) {}
  const char* ptr_ = "";
  uint32_t len_ = 0;
};

// The text of a string literal of the engine's: characters that never change or
// go, so a token can point into them and the template cache (template_cache.hpp)
// can know a template by their address. Only a literal makes one, `"..."_t`: a
// character array that is not a literal (a local buffer, whose address comes
// back with other text) converts to neither a StaticText nor a Text.
class StaticText {
 public:
  constexpr const char* data() const { return ptr_; }
  constexpr size_t size() const { return len_; }
  constexpr operator Text() const { return Text::borrow(ptr_, len_); }  // NOLINT: a literal is a text

 private:
  friend constexpr StaticText operator""_t(const char* literal, size_t n);
  constexpr StaticText(const char* p, size_t n) : ptr_(p), len_(static_cast<uint32_t>(n)) {}
  const char* ptr_;
  uint32_t len_;
};

// Not forced inline: inlined at every one of its uses it saves 0.15 M
// instructions of run per 1,000 types and costs 55 M instructions of compile
// (callgrind, clang++ -O0).
constexpr StaticText operator""_t(const char* literal, size_t n) { return StaticText(literal, n); }

// Not left to Str's: at -O0 the conversion costs 0.45 M instructions per 1,000
// types (callgrind, the C entry point, clang++ -O0).
inline bool operator==(Text a, Str b) {
  return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}
inline bool operator!=(Text a, Str b) { return !(a == b); }

// Storage that is appended to and freed at once: the texts a call makes
// (generated names, rewritten literals, error messages, the lexer's copies) and
// the lists of a syntax tree. Nothing in it ever moves until the arena goes, so
// Texts and Views into it stay valid when the arena itself is moved.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  ~Arena();

  Text add(Str s) { return add(s, Str()); }
  // The two pieces as one text.
  Text add(Str a, Str b);

  // A copy of n plain values.
  template <class T>
  View<T> copy(const T* first, size_t n) {
    View<T> v;
    if (n == 0) return v;
    void* p = allocate(n * sizeof(T), alignof(T));
    memcpy(p, static_cast<const void*>(first), n * sizeof(T));
    v.first = static_cast<const T*>(p);
    v.count = static_cast<uint32_t>(n);
    return v;
  }

 private:
  void* allocate(size_t n, size_t align);
  PodVector<char*> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// One token, a plain value: copying one is copying its bytes.
struct Token {
  // Ident: name without `r#`; Literal: exact source text; else empty.
  Text text() const { return Text::borrow(text_ptr, text_len); }
  // New text is no longer known to be a valid identifier.
  void set_text(Text t) {
    text_ptr = t.data();
    text_len = static_cast<uint32_t>(t.size());
    known_ident = false;
  }

  const char* text_ptr = "";
  uint32_t text_len = 0;
  // Ident, Punct, Literal: the token's span. Open: the whole group's span (the one a
  // rebuilt group gets). Close: the closing delimiter's span.
  SpanId span = kCallSite;
  SpanId open_span = kCallSite;    // Open: the opening delimiter's span
  SpanId resolved_at = kCallSite;  // when resolved_elsewhere: resolve as at this span
  TokKind kind = TokKind::Punct;
  Delim delim = Delim::None;  // Open and Close
  char ch = 0;                // Punct: the character
  bool joint = false;         // Punct: joined to the following punctuation
  bool raw = false;           // Ident: written `r#name`
  // A token the engine wrote (not one copied from the input) at a user's token so
  // that errors point there, which must resolve like another token: a path
  // (`::core::option::Option::Some`), the generated method's `self` and the
  // bindings of generated patterns like the call site, a format argument naming a
  // field like the field's own name. Otherwise a path at a 2015 crate's token
  // would follow that edition's rules, and a name taken from a macro caller's
  // tokens would not find what it names.
  bool resolved_elsewhere = false;
  // Ident: a name the bridge can make without checking it (`Ident::new`, or
  // `new_raw` when raw, accepts it): an input identifier the bridge flagged so,
  // or a word of a template. A name made from other text (a format string, a
  // generated binding) is checked on the Rust side.
  bool known_ident = false;

  bool is_punct(char c) const { return kind == TokKind::Punct && ch == c; }
  // A plain (non-raw) identifier with this text.
  // The first characters first: most tests are of another word. Not forced
  // inline: the parser's recursive functions make many of these tests, and each
  // inlined one would take its own stack slots at -O0.
  bool is_ident(const char* s) const {
    return kind == TokKind::Ident && !raw && (text_len == 0 || *text_ptr == *s) && text().equals(s);
  }
  bool is_open(Delim d) const { return kind == TokKind::Open && delim == d; }
  // The span an error pointing at this token starts at.
  SpanId start_span() const { return kind == TokKind::Open ? open_span : span; }
};
static_assert(sizeof(void*) != 8 || sizeof(Token) == 32, "a token is 32 bytes");
// A default token to copy from: at -O0 a copy is a few moves, the constructor a call.
constexpr Token kBlankToken{};

// The arena of a call's texts.
using TextArena = Arena;

// An owned token stream, as built by the token builder and returned to the host.
// Groups are balanced. Its texts live elsewhere (see Text).
struct TokenStream {
  PodVector<Token> toks;

  bool empty() const { return toks.empty(); }
  size_t size() const { return toks.size(); }
  void append(const TokenStream& other) { toks.append(other.toks.data(), other.toks.size()); }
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
  PodVector<Token> toks;
  PodVector<uint32_t> partner;  // Open -> its Close, Close -> its Open, else self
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
String print_tokens(const TokenStream& ts);
String print_tokens(const TokenBuffer& buf, TokRange r);
// The text used as a key when comparing types or bounds: like print_tokens, but
// spacing plays no part (`Vec<Vec<T>>` and `Vec<Vec<T> >` are one key).
String key_text(const TokenStream& ts);
String key_text(const TokenBuffer& buf, TokRange r);

// The bridge's byte codec. Records, little-endian, one per token, each starting
// with its TokKind as a byte:
//   Ident   : u8 flags (1 raw, 2 resolved elsewhere, 4 known ident), [u32 resolved_at], u32 span,
//             u32 len, bytes
//   Punct   : u8 char, u8 flags (1 joint, 2 resolved elsewhere), [u32 resolved_at], u32 span
//   Literal : u32 span, u32 len, bytes
//   Open    : u8 delim (| 4 resolved elsewhere), [u32 resolved_at], u32 whole span, u32 open span,
//             u32 close span
//   Close   : (nothing; the close span came with the open record)
// (the bracketed field is there only with the "resolved elsewhere" flag). The
// Rust side's `wire` module reads and writes the same records.
// On output the open and close spans are ignored: a rebuilt group has one span.
// decode fails (returns false) on malformed or unbalanced input. The decoded
// tokens' texts point into `data`, which must outlive them.
bool decode_tokens(const uint8_t* data, size_t len, TokenStream& out);
void encode_tokens(const TokenStream& ts, PodVector<uint8_t>& out);
// The same encoding into a buffer of the caller's: its exact size, or a bound that
// is cheaper to find (at most 18 bytes a token more), then the bytes; encode_into
// returns the end of what it wrote.
size_t encoded_size(const TokenStream& ts);
size_t encoded_size_bound(const TokenStream& ts);
uint8_t* encode_into(const TokenStream& ts, uint8_t* out);

}  // namespace faultry
