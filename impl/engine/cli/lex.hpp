// A Rust lexer from source text to the engine's token trees, with a line/column
// table for every span id. It stands in for the compiler when the engine runs
// outside it: the CLI, the C++ tests and the fuzzers. The proc-macro path never
// uses it; there the compiler's own tokens arrive through the bridge.
//
// The tokens come out as the compiler's proc_macro interface reports them:
// - a punctuation character is joint when the next token is punctuation written
//   immediately after it (`::`, `->`, `=>`); a delimiter, identifier, literal,
//   lifetime or doc comment after it leaves it alone;
// - a lifetime `'a` is the joint punctuation `'` and the identifier `a`, both
//   carrying the lifetime's span;
// - `r#name` is the raw identifier `name`;
// - a literal keeps its exact source text, prefix and suffix included;
// - a doc comment (`///`, `//!`, `/** */`, `/*! */`) becomes `# [doc = "..."]`
//   (`# ! [...]` for inner ones) whose tokens all carry the comment's span, the
//   text escaped character by character as `char::escape_debug` does;
// - a group's Open token carries the whole group's span and its opening
//   delimiter's span, its Close token the closing delimiter's span.
//
// Known approximations: every non-ASCII character other than Rust's Unicode
// whitespace counts as an identifier character, and in doc text only the common
// non-printable non-ASCII characters and combining marks are escaped. Malformed literal contents (bad escapes, empty exponents)
// are left for the parser to reject, as the compiler's own lexer does.
#pragma once

#include <cstdint>        // line and column numbers
#include <optional>       // the error, when there is one
#include <string>         // error message
#include <string_view>    // the source
#include <vector>         // the span table

#include "cli/std_text.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// Where a span lies in the source. Lines and columns are 1-based; a column counts
// characters (UTF-8 code points, a tab is one); the end is exclusive: the column
// just after the span's last character. A CRLF line ending counts as one newline.
struct LineSpan {
  uint32_t line = 0;
  uint32_t column = 0;
  uint32_t end_line = 0;
  uint32_t end_column = 0;
};

struct LexError {
  std::string message;
  uint32_t line = 0;  // where the offending token or comment starts
  uint32_t column = 0;
};

struct Lexed {
  TokenStream tokens;           // balanced; empty when `error` is set
  TextArena texts;              // the tokens' texts
  std::vector<LineSpan> spans;  // indexed by SpanId
  std::optional<LexError> error;
};

// Lexes a whole source file. A leading byte-order mark and a `#!` shebang line
// are skipped, as the compiler does. Never fails other than through
// `Lexed::error`: unterminated strings, characters and block comments, unknown
// characters, and unbalanced delimiters.
Lexed lex(std::string_view source);

}  // namespace faultry
