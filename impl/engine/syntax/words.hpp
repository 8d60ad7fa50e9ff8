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

#include <string_view>

namespace faultry::syntax {

inline constexpr std::string_view kReservedWords[] = {
    "_",      "abstract", "as",       "become", "box",    "break",  "const",   "continue",
    "crate",  "do",       "else",     "enum",   "extern", "false",  "final",   "fn",
    "for",    "if",       "impl",     "in",     "let",    "loop",   "macro",   "match",
    "mod",    "move",     "mut",      "override", "priv", "pub",    "ref",     "return",
    "Self",   "self",     "static",   "struct", "super",  "trait",  "true",    "type",
    "typeof", "unsafe",   "unsized",  "use",    "virtual", "where", "while",   "yield",
};
static_assert(sizeof(kReservedWords) / sizeof(kReservedWords[0]) == 48, "48 reserved words");

// Reserved words that may still start or continue a path: `self::x`, `Self::new`,
// `super::f`, `crate::C`.
inline constexpr std::string_view kPathKeywords[] = {"self", "Self", "super", "crate"};

inline bool is_reserved_word(std::string_view word) {
  for (std::string_view w : kReservedWords) {
    if (w == word) return true;
  }
  return false;
}

inline bool is_path_keyword(std::string_view word) {
  for (std::string_view w : kPathKeywords) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace faultry::syntax
