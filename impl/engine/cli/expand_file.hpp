// What `faultry-expand` does to one source file, as a function the golden tests
// call directly.
//
// Output format. For every item that derives `Error` (at the top level or inside
// `mod name { ... }`), in source order:
//
//   // ---- Name
//   <piece>
//
//   <piece>
//
// Name is the item's name. A piece is one top-level unit of the expansion, printed
// on one line with print_tokens: it ends after each top-level brace group, i.e.
// one `compile_error ! { ... }`, one `# [...] impl ... { ... }` or one
// `# [...] const _ : ( ) = { ... } ;`.
// Paragraphs are separated by one blank line; the output ends with a newline.
// With `input`, the header is followed by `// input: <tokens>`, the derive input
// the item's tokens became (the compiler removes the derive attribute itself).
//
// With `spans`, each piece line is followed by one line per output token,
//   `  TOKEN @ WHERE`
// where WHERE is the source range the token's span points at (`L:C-L:C`, lines
// and columns 1-based, end exclusive) or `call_site(L:C-L:C)`: the compiler
// reports the call site at the derive's path in the attribute, so that is the
// range shown. A group is listed as its opening and its closing delimiter, both
// with the group's span.
#pragma once

#include <string>
#include <string_view>

namespace faultry::cli {

struct ExpandFileOptions {
  bool spans = false;    // list every output token's span
  bool provide = true;   // generate `provide` methods (ExpandOptions::provide)
  bool input = false;    // show each item's derive input
};

// Expands every `#[derive(Error)]` item of `source`. Returns false, with a
// message of the form `L:C: text`, when the source does not lex.
bool expand_file(std::string_view source, const ExpandFileOptions& options, std::string& out,
                 std::string& error);

}  // namespace faultry::cli
