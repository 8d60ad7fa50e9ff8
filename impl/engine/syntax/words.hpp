// The words of the language that an identifier token can spell but that cannot
// name a field, a variable or a path segment unless written raw, in every
// edition: the strict and reserved keywords. Listed once for the parser, the
// format-argument reader and the expression scanner.
//
// `async`, `await`, `dyn` and `try` are not among them: they are keywords from
// the 2018 edition on and identifiers in 2015 code. The engine does not know a
// token's edition, but the compiler has parsed the item before the derive sees
// it, so such a word standing where an identifier stands is a 2015 one (in later
// editions it would have been rejected there already, or written raw). `gen`
// (reserved from 2024) is left out for the same reason, and the contextual
// keywords (`union`, `auto`, `macro_rules`, `raw`, `safe`) are identifiers
// everywhere. Where such a word has a meaning of its own (a `dyn Trait` type, an
// `async` block), the code that reads that construct looks for it first. In a
// format argument, which the compiler has not parsed, `.async` names a field
// `async`, which only 2015 code can have.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "syntax/text.hpp"

namespace faultry::syntax {

inline constexpr Str kReservedWords[] = {
    "_"_s,      "abstract"_s, "as"_s,       "become"_s, "box"_s,    "break"_s,  "const"_s,   "continue"_s,
    "crate"_s,  "do"_s,       "else"_s,     "enum"_s,   "extern"_s, "false"_s,  "final"_s,   "fn"_s,
    "for"_s,    "if"_s,       "impl"_s,     "in"_s,     "let"_s,    "loop"_s,   "macro"_s,   "match"_s,
    "mod"_s,    "move"_s,     "mut"_s,      "override"_s, "priv"_s, "pub"_s,    "ref"_s,     "return"_s,
    "Self"_s,   "self"_s,     "static"_s,   "struct"_s, "super"_s,  "trait"_s,  "true"_s,    "type"_s,
    "typeof"_s, "unsafe"_s,   "unsized"_s,  "use"_s,    "virtual"_s, "where"_s, "while"_s,   "yield"_s,
};
static_assert(sizeof(kReservedWords) / sizeof(kReservedWords[0]) == 48, "48 reserved words");

// Reserved words that may still start or continue a path: `self::x`, `Self::new`,
// `super::f`, `crate::C`.
inline constexpr Str kPathKeywords[] = {"self"_s, "Self"_s, "super"_s, "crate"_s};

// The reserved words again, grouped by length, so that a lookup compares only the
// few words as long as the identifier, with plain character loops.
constexpr size_t kReservedWordCount = sizeof(kReservedWords) / sizeof(kReservedWords[0]);
constexpr size_t kLongestReservedWord = 8;  // `abstract`, `continue`, `override`
// The bit of a word's first character in `first`: most identifiers (every one
// with a capital but `Self`) are ruled out by that and their length alone.
constexpr uint32_t first_char_bit(char c) {
  return c >= 'a' && c <= 'z' ? uint32_t{1} << (c - 'a') : c == 'S' ? uint32_t{1} << 26 : c == '_' ? uint32_t{1} << 27 : 0;
}
struct ReservedWordIndex {
  uint8_t begin[kLongestReservedWord + 2] = {};  // words of length n: words[begin[n]] .. words[begin[n + 1] - 1]
  uint32_t first[kLongestReservedWord + 1] = {};  // the first_char_bit of the words of length n
  char words[kReservedWordCount][kLongestReservedWord] = {};
};
constexpr ReservedWordIndex index_reserved_words() {
  ReservedWordIndex index;
  size_t k = 0;
  for (size_t n = 0; n <= kLongestReservedWord; ++n) {
    index.begin[n] = static_cast<uint8_t>(k);
    for (Str w : kReservedWords) {
      if (w.size() != n) continue;
      for (size_t i = 0; i < n; ++i) index.words[k][i] = w[i];
      index.first[n] |= first_char_bit(w[0]);
      ++k;
    }
  }
  index.begin[kLongestReservedWord + 1] = static_cast<uint8_t>(k);
  return index;
}
constexpr ReservedWordIndex kReservedWordIndex = index_reserved_words();
static_assert(kReservedWordIndex.begin[kLongestReservedWord + 1] == kReservedWordCount,
              "no reserved word is longer than kLongestReservedWord");

inline bool is_reserved_word(const char* p, size_t n) {
  if (n == 0 || n > kLongestReservedWord || (kReservedWordIndex.first[n] & first_char_bit(p[0])) == 0) return false;
  for (size_t k = kReservedWordIndex.begin[n]; k < kReservedWordIndex.begin[n + 1]; ++k) {
    const char* w = kReservedWordIndex.words[k];
    size_t i = 0;
    while (i < n && w[i] == p[i]) ++i;
    if (i == n) return true;
  }
  return false;
}
inline bool is_reserved_word(Str word) { return is_reserved_word(word.data(), word.size()); }

inline bool is_path_keyword(Str word) {
  for (Str w : kPathKeywords) {
    if (w == word) return true;
  }
  return false;
}

// The words `r#` can never be put before (`r#self` is no identifier): `_` and the
// path keywords. The bridge asks the engine (faultry_never_raw of entry.hpp).
inline bool is_never_raw(Str word) { return word == "_" || is_path_keyword(word); }

}  // namespace faultry::syntax
