// What `faultry-expand` does to one source file, as a function the golden tests
// call directly.
//
// Which items. Every struct, enum or union of the file that derives `Error`: at
// the top level, in inline modules, in function bodies, blocks, impl and trait
// bodies, under any depth of nesting, and inside the input of a macro call (taken
// as written). The derive is a path in `#[derive(...)]` or in
// `#[cfg_attr(predicate, ..., derive(...), ...)]` at any depth that names
// faultry's `Error` where it is written, as DeriveNames (derive_names.hpp) reads
// the file's `use` items. Every cfg_attr of such an item is taken as if its
// predicate held, which is what the derive sees in that configuration:
// `#[cfg_attr(p, a, b)]` becomes `#[a] #[b]`.
//
// Notes (ExpandFileReport::notes) say what is not expanded as shown: a derive
// named `Error` that is another crate's, or that may be; a derive in the body of a
// `macro_rules!` definition (its items exist only where the macro is called; each
// call of such a macro gets a note too), an item holding macro variables
// (`$name`), and a derive on something that is not an item. Among them, with
// `error` set, is each compile error of an expansion, at the span the compiler
// reports it at.
//
// Output format. For every item expanded, in source order:
//
//   // ---- Name
//   <piece>
//
//   <piece>
//
// Name is the item's name; the line goes on with `(under cfg_attr)` when the
// derive was written inside cfg_attr, and `(inside name!)` when the item is part of
// a macro call's input. A piece is one top-level unit of the expansion: it ends
// after each top-level brace group, i.e. one `compile_error ! { ... }`, one
// `# [...] impl ... { ... }` or one `# [...] const _ : ( ) = { ... } ;`.
// Paragraphs are separated by one blank line; the output ends with a newline.
// With `input`, the header is followed by `// input: <tokens>`, the derive input
// the item's tokens became (the compiler removes the derive attribute itself).
//
// How a piece is printed depends on the layout:
// - Tokens: on one line with print_tokens, the exact token form the golden files
//   hold;
// - Plain: laid out by plain_layout (layout.hpp);
// - Rustfmt: the item's pieces through rustfmt, falling back to Plain for an item
//   rustfmt fails on (with a note), and for the rest of the file when it cannot be
//   started or fails before it ever worked (a toolchain without the component).
//
// With `spans`, always in the token form, each piece line is followed by one line
// per output token,
//   `  TOKEN @ WHERE`
// where WHERE is the source range the token's span points at (`L:C-L:C`, lines
// and columns 1-based, end exclusive) or `call_site(L:C-L:C)`: the compiler
// reports the call site at the derive's path in the attribute, so that is the
// range shown. A group is listed as its opening and its closing delimiter, both
// with the group's span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faultry::cli {

enum class Layout { Tokens, Plain, Rustfmt };

struct ExpandFileOptions {
  bool spans = false;    // list every output token's span (in the token form)
  bool provide = true;   // generate `provide` methods (ExpandOptions::provide)
  bool input = false;    // show each item's derive input
  Layout layout = Layout::Tokens;
  std::string rustfmt = "rustfmt";  // the program Layout::Rustfmt runs
};

// Something the user should know about an item that was not expanded as shown,
// or a compile error that an expansion holds, where the compiler reports it.
struct Note {
  uint32_t line = 0;
  uint32_t column = 0;
  std::string message;
  bool error = false;  // the derive's compile error
};

struct ExpandFileReport {
  std::string out;
  std::string error;         // `L:C: text` when the source does not lex
  size_t expanded = 0;       // items expanded
  size_t with_errors = 0;    // of those, the ones whose expansion holds compile_error!
  std::vector<Note> notes;   // in source order, the compile errors among them
};

// Expands every derive of `source` that it finds (see above). Returns false, with
// `report.error` set, when the source does not lex.
bool expand_file(std::string_view source, const ExpandFileOptions& options, ExpandFileReport& report);

// The same, keeping only the output or the error.
bool expand_file(std::string_view source, const ExpandFileOptions& options, std::string& out,
                 std::string& error);

}  // namespace faultry::cli
