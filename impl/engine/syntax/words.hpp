// The words of the language that an identifier token can spell but that cannot
// name a field, a variable or a path segment unless written raw: the strict and
// reserved keywords of the 2018+ editions, listed once for the parser, the
// format-argument reader and the expression scanner.
#pragma once

#include <string_view>

namespace faultry::syntax {

inline constexpr std::string_view kReservedWords[] = {
    "_",        "abstract", "as",     "async",    "await",  "become",  "box",    "break",  "const",
    "continue", "crate",    "do",     "dyn",      "else",   "enum",    "extern", "false",  "final",
    "fn",       "for",      "if",     "impl",     "in",     "let",     "loop",   "macro",  "match",
    "mod",      "move",     "mut",    "override", "priv",   "pub",     "ref",    "return", "Self",
    "self",     "static",   "struct", "super",    "trait",  "true",    "try",    "type",   "typeof",
    "unsafe",   "unsized",  "use",    "virtual",  "where",  "while",   "yield",
};
static_assert(sizeof(kReservedWords) / sizeof(kReservedWords[0]) == 52, "52 reserved words");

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
