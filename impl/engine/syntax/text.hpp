// The engine's own move, text view and owning string, in place of <utility>,
// <string_view> and <string> (pod_vector.hpp has its arrays, in place of
// <vector>). The engine includes no C++ library header but <new> and
// <initializer_list>, and C headers, since every user compiles it: a unit that
// includes only <string> costs 0.53 G instructions to compile (callgrind,
// clang++ -O0 as impl/build.rs ships it), one with only the headers the engine
// keeps 0.06 G. With the standard headers the whole engine (all.cpp) compiled in
// 3.16 G instructions, its front end alone (-fsyntax-only) in 1.42 G; without
// them, in 2.24 G and 0.68 G (g++ -Og: 7.85 G and 6.71 G); with fewer forced
// inlines since (pod_vector.hpp), 1.76 G.
#pragma once

#include <stddef.h>  // size_t
#include <string.h>  // memcmp, memchr, strlen

#include "syntax/pod_vector.hpp"

namespace faultry {

// std::move: `x` as an rvalue, so that it is moved from.
template <class T>
inline T&& move(T& x) {
  return static_cast<T&&>(x);
}

// A view of characters that live elsewhere, like std::string_view: what the
// engine passes text around in. Unlike Text (tokens.hpp), it may point into a
// temporary: it is for reading, never for keeping in a token.
class Str {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  constexpr Str() = default;
  constexpr Str(const char* p, size_t n) : ptr_(p), len_(n) {}
  // A C string (GCC and clang count a literal's characters while compiling).
#if defined(__GNUC__) || defined(__clang__)
  Str(const char* s) : ptr_(s), len_(__builtin_strlen(s)) {}  // NOLINT: a C string is text
#else
  Str(const char* s) : ptr_(s), len_(strlen(s)) {}  // NOLINT: a C string is text
#endif

  constexpr const char* data() const { return ptr_; }
  constexpr size_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }
  constexpr char operator[](size_t i) const { return ptr_[i]; }
  constexpr const char* begin() const { return ptr_; }
  constexpr const char* end() const { return ptr_ + len_; }
  char back() const { return ptr_[len_ - 1]; }

  // A piece, clamped to the text.
  Str substr(size_t pos, size_t n = npos) const {
    if (pos > len_) pos = len_;
    if (n > len_ - pos) n = len_ - pos;
    return Str(ptr_ + pos, n);
  }
  void remove_prefix(size_t n) {
    ptr_ += n;
    len_ -= n;
  }
  // The first `c` at `pos` or after, or npos.
  size_t find(char c, size_t pos = 0) const {
    if (pos >= len_) return npos;
    const void* at = memchr(ptr_ + pos, c, len_ - pos);
    return at == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(at) - ptr_);
  }
  // The first `s` at `pos` or after, or npos.
  size_t find(Str s, size_t pos = 0) const {
    for (size_t i = pos; i <= len_ && s.len_ <= len_ - i; ++i) {
      if (s.len_ == 0 || memcmp(ptr_ + i, s.ptr_, s.len_) == 0) return i;
    }
    return npos;
  }

 private:
  const char* ptr_ = "";
  size_t len_ = 0;
};

// A literal as a Str in a constant table: `"as"_s`.
constexpr Str operator""_s(const char* literal, size_t n) { return Str(literal, n); }

inline bool operator==(Str a, Str b) {
  return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}
inline bool operator!=(Str a, Str b) { return !(a == b); }

// Owned characters, on the call heap while a call runs (pod_vector.hpp): the
// texts the engine builds piece by piece (error messages, printed tokens, key
// texts, rewritten literals). Not NUL-terminated.
class String {
 public:
  String() = default;
  String(Str s) { append(s); }                   // NOLINT: text becomes a string
  String(const char* s) { append(Str(s)); }      // NOLINT

  const char* data() const { return chars_.empty() ? "" : chars_.data(); }
  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  char operator[](size_t i) const { return chars_[i]; }
  Str view() const { return Str(data(), size()); }
  operator Str() const { return view(); }  // NOLINT: reads as text

  void reserve(size_t n) { chars_.reserve(n); }
  void clear() { chars_.clear(); }
  String& append(const char* p, size_t n) {
    chars_.append(p, n);
    return *this;
  }
  String& append(Str s) { return append(s.data(), s.size()); }
  void assign(const char* p, size_t n) {
    chars_.clear();
    chars_.append(p, n);
  }
  void push_back(char c) { chars_.push_back(c); }
  String& operator+=(char c) {
    chars_.push_back(c);
    return *this;
  }
  String& operator+=(Str s) { return append(s); }
  String& operator+=(const char* s) { return append(Str(s)); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t find(Str s, size_t pos = 0) const { return view().find(s, pos); }

 private:
  PodVector<char> chars_;
};

inline String operator+(Str a, Str b) {
  String s;
  s.reserve(a.size() + b.size());
  s.append(a);
  s.append(b);
  return s;
}
inline String operator+(String a, Str b) {
  a.append(b);
  return a;
}
inline String operator+(String a, char c) {
  a.push_back(c);
  return a;
}

}  // namespace faultry
