// The CLI's view of single tokens: everything it needs to read from a token
// besides its kind goes through these two functions, so the CLI does not depend
// on how a token stores its text.
#pragma once

#include <string>

#include "cli/std_text.hpp"
#include "syntax/tokens.hpp"

namespace faultry::cli {

// A token as written in source: `r#name`, a literal's exact text, one punctuation
// character, a delimiter (empty for an invisible one).
inline std::string token_text(const Token& t) {
  switch (t.kind) {
    case TokKind::Ident: return t.raw ? "r#" + to_std(t.text()) : to_std(t.text());
    case TokKind::Literal: return to_std(t.text());
    case TokKind::Punct: return std::string(1, t.ch);
    case TokKind::Open: return t.delim == Delim::Paren ? "(" : t.delim == Delim::Brace ? "{" : t.delim == Delim::Bracket ? "[" : "";
    case TokKind::Close: return t.delim == Delim::Paren ? ")" : t.delim == Delim::Brace ? "}" : t.delim == Delim::Bracket ? "]" : "";
  }
  return std::string();
}

// An identifier's name without `r#`; empty for any other token.
inline std::string ident_name(const Token& t) { return t.kind == TokKind::Ident ? to_std(t.text()) : std::string(); }

}  // namespace faultry::cli
