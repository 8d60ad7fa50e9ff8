// Which derives of a source file are faultry's `Error`, for faultry-expand.
//
// The compiler looks a derive's path up in the macro namespace, where a `use`
// item can give faultry's derive any name (`use faultry::Error as Fail;`) and
// give the name `Error` to another crate's derive (`use other::Error;`). So the
// file's own items are followed, as the compiler would:
// - scopes: the file's top level, each inline `mod name { ... }`, and every block
//   (a function body, an impl, a const block, a macro call's input), which sees
//   the names of the scopes around it up to its module; a module sees only its
//   own names;
// - the names a scope binds: `use` items (nested groups, `self`, `as` and `as _`,
//   globs), `extern crate name [as alias];`, inline and out-of-line modules, and
//   the other items' names (which only matter as the first segment of a path);
// - a path starts at `crate` (the file's top level, taken as the crate root),
//   `self`, `super`, `::crate_name`, or a name looked up from the scope outwards,
//   then in the crates (`use` paths also at the top level, as edition 2015 reads
//   them); `std`, `core` and `alloc` hold no `Error` derive; the crate `faultry`,
//   and the crate of an `extern crate name as faultry;` (the form a renamed
//   dependency needs), is this one.
//
// What the file cannot say (a module in another file, `super` of the top level, a
// glob import of another crate's module, `$crate`) makes a derive named `Error`
// (as written or at the end of the `use` it goes through) `Maybe`: expanded, with
// a note giving the reason. The body of a macro_rules! definition binds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lex.hpp"
#include "syntax/tokens.hpp"

namespace faultry::cli {

enum class DeriveKind {
  Ours,       // faultry's derive
  Maybe,      // named `Error`, and the file cannot tell: taken as faultry's, with a note
  Other,      // another crate's derive named `Error`: not expanded, with a note
  Unrelated,  // any other derive (`Debug`, `serde::Serialize`): not expanded, silently
};

struct DeriveVerdict {
  DeriveKind kind = DeriveKind::Unrelated;
  std::string note;  // for Maybe and Other
};

class DeriveNames {
 public:
  // Reads every scope and binding of the file; `partner` maps each Open token to
  // its Close and back.
  DeriveNames(const PodVector<Token>& toks, const std::vector<size_t>& partner, const std::vector<LineSpan>& spans);

  // What the derive path toks[begin, end) (one entry of a `derive(...)` list)
  // names where it is written.
  DeriveVerdict judge(size_t begin, size_t end) const;

 private:
  struct Path {
    std::vector<std::string> segs;
    bool absolute = false;  // a leading `::`
  };
  enum class BindKind { Use, Glob, ExternCrate, Module, OutOfLine, Item };
  struct Binding {
    BindKind kind = BindKind::Item;
    std::string name;     // empty for a glob
    Path target;          // Use and Glob: the path; ExternCrate: the crate, alone
    uint32_t module = 0;  // Module: its scope
    size_t at = 0;        // the item's first token, for notes
  };
  struct Scope {
    uint32_t parent = 0;
    uint32_t module_id = 0;  // the module it is in (itself, for a module)
    bool module = false;
    std::vector<Binding> bindings;
  };
  enum class Ns { Type, Macro };
  enum class VKind { None, Ours, Other, Unknown, Crate, Foreign, Module, Item };
  // Where a name or path leads. Macro lookups end in None, Ours, Other or Unknown.
  struct Value {
    VKind kind = VKind::None;
    std::string text;        // Crate: its name; Foreign and Other: the path; Unknown: why
    uint32_t scope = 0;      // Module
    bool assumed_root = false;  // Module: the top level, reached by `crate::`
    bool named_error = false;   // a `use` on the way imports a name `Error`
    size_t via = static_cast<size_t>(-1);  // the first `use` followed, for notes
  };

  static int rank(const Value& v, Ns ns);
  bool item_start(size_t i) const;
  bool colons(size_t i) const;
  size_t after(size_t i) const;
  uint32_t line_of(size_t token) const;
  uint32_t module_of(uint32_t scope) const;
  std::pair<const Binding*, const Binding*> named(uint32_t scope, const std::string& name) const;
  bool is_faultry(const std::string& crate) const;
  void read_use(size_t use, uint32_t scope);
  void read_tree(size_t begin, size_t end, const Path& prefix, uint32_t scope, size_t at,
                 std::vector<std::pair<std::pair<size_t, size_t>, Path>>& pending);

  static Value too_much();
  Value crate_value(const std::string& name) const;
  Value follow(const Path& path, uint32_t scope, Ns ns, bool in_use, const Binding* self, int& budget) const;
  Value lookup_chain(const std::string& name, uint32_t scope, Ns ns, bool in_use, const Binding* self, int& budget) const;
  Value lookup_here(const std::string& name, uint32_t scope, Ns ns, const Binding* self, int& budget) const;
  Value eval(const Binding& b, uint32_t scope, Ns ns, int& budget) const;

  const PodVector<Token>& toks_;
  const std::vector<size_t>& partner_;
  const std::vector<LineSpan>& spans_;
  std::vector<Scope> scopes_;
  std::vector<uint32_t> scope_of_;           // per token
  std::vector<std::string> faultry_crates_;  // `faultry`, and X of `extern crate X as faultry;`; sorted
};

}  // namespace faultry::cli
