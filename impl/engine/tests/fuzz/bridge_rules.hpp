// What the proc-macro bridge (impl/src/rebuild.rs) can turn back into
// compiler tokens. Any engine output token it cannot rebuild throws the whole
// expansion away for "internal error in the derive engine", so the fuzzers and
// the C++ tests check every output against these rules:
//
// - an identifier is one the compiler handed in (same text, same raw flag: the
//   bridge reuses it, which is how raw keywords and `$crate` get through), or one
//   that `Ident::new` / `Ident::new_raw` makes: ASCII `[A-Za-z_][A-Za-z0-9_]*`,
//   and not one of syntax::is_never_raw's words when raw. A non-ASCII name must
//   come from the input: its XID rules are not checked here. One flagged
//   known_ident must be one `Ident::new` makes: the bridge does not check it.
// - a literal's text is valid UTF-8 and is exactly one literal token, nothing
//   around it (what `Literal::from_str` accepts), or a `-` glued to a numeric
//   literal. A string literal whose escapes are malformed must be a copy of an
//   input literal: the engine may pass on what it was given, not make its own.
// - punctuation is one of the characters `Punct::new` takes;
// - groups are balanced, each closed by its own delimiter;
// - a span id (a token's, a group's, a `resolved_at`) is the call site or one of
//   the input's span ids.
//
// Test support only: the shipped engine never links this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/tokens.hpp"

namespace faultry::fuzz {

// How the bridge makes the identifiers it returns.
enum class IdentRule {
  // Reused when the input had the same identifier, else made by Ident::new.
  kReuseInput,
  // Every identifier made by Ident::new / Ident::new_raw; only `$crate` taken
  // from the input token at the same span id. Kept to show what that bridge
  // refused.
  kConstructOnly,
};

struct Violation {
  size_t token = 0;  // index into the output stream
  std::string message;
};

// Every break of the rules in `output`, in token order.
std::vector<Violation> bridge_violations(const TokenStream& input, const TokenStream& output,
                                         IdentRule rule = IdentRule::kReuseInput);

// `Ident::new(name)` (or `Ident::new_raw` when raw) accepts an ASCII name. False
// for every non-ASCII name.
bool constructible_ident(std::string_view name, bool raw);
// `Literal::from_str(text)` returns a literal.
bool literal_from_str(std::string_view text);
bool valid_utf8(std::string_view text);

// The violations, one per line, each with the tokens around it.
std::string describe(const TokenStream& output, const std::vector<Violation>& violations);

// Tokens the compiler could hand over: identifiers that Ident::new makes, raw
// keywords and `$crate`; literals Literal::from_str takes; known punctuation;
// balanced groups. (Decoded bytes can hold anything.)
bool compiler_like(const TokenStream& input);

// The flags of input tokens as the bridge writes them: no token resolved
// elsewhere, and every identifier Ident::new makes flagged known_ident.
void as_bridge_writes(TokenStream& input);

// Tokens decoded from `bytes`, expanded through the C entry with and without
// `provide` and checked as check_expansion does. Empty when the bytes do not
// decode into compiler_like tokens.
std::string check_decoded_expansion(const uint8_t* bytes, size_t len);

// Lexed tokens with what only macro_rules! output holds, which source text has
// no spelling for: `$` before `crate` becomes the identifier `$crate`, and
// `@( ... )` a group without delimiters (a substituted fragment).
TokenStream as_macro_output(const TokenStream& lexed);

// Source text lexed (as_macro_output) and expanded through the C entry, with
// and without `provide`, and checked: empty when every output passes (or when
// the text is not something the compiler could hand over: invalid UTF-8, it does
// not lex, or a literal holds a carriage return), else what went wrong.
std::string check_expansion(std::string_view text, IdentRule rule = IdentRule::kReuseInput);

}  // namespace faultry::fuzz
