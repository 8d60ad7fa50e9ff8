// Expanded code laid out as people read Rust, for faultry-expand.
//
// plain_layout is the layout used where rustfmt is not at hand. It never changes
// a token, only the white space between tokens, so its output lexes back to the
// tokens it was given:
// - a brace group opens an indented level (four spaces) unless it is short and
//   holds no statement, such as `Self { source }` or a macro call's braces, which
//   stay on the line as `{ ... }`; an item's or a function's body is always a level;
// - at the level of a block, `;` and `,` end the line, and an outer attribute
//   stands on a line of its own;
// - `where` starts a line, its predicates are indented one level, one a line;
// - within a line, spacing follows Rust's usual style: `a::b`, `f(x)`, `&self`,
//   `x: T`, `Vec<T>`, `a => b`, `a = b`, `x.y()?`.
// Long lines are not wrapped.
//
// rustfmt runs rustfmt on a text, for the layout people know best.
#pragma once

#include <string>

#include "syntax/tokens.hpp"

namespace faultry::cli {

// One top-level unit of an expansion (an impl, a compile_error! call), laid out;
// the text ends with a newline.
std::string plain_layout(const TokenStream& piece);

enum class RustfmtResult {
  Formatted,   // `out` holds rustfmt's output
  NotStarted,  // the program could not be run (not on the PATH, not executable)
  Failed,      // it ran but failed or printed nothing
};

// Runs `program --edition 2021 --emit stdout` with `code` on its standard input;
// its standard error is discarded. Not available on Windows (NotStarted).
RustfmtResult rustfmt(const std::string& program, const std::string& code, std::string& out);

}  // namespace faultry::cli
