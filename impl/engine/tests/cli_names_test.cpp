// faultry-expand's choice of the derives that are faultry's: the file's `use`
// items, modules and blocks decide what a derive's path names, and a note says
// why a derive named `Error` is skipped, or taken although the file cannot tell.
#include <gtest/gtest.h>

#include <string>

#include "cli/expand_file.hpp"

namespace {

// One file's text and the report expected for it. An empty `expanded` or `notes` is a real
// expectation: nothing was expanded, or nothing was said about it.
struct NamesCase {
  const char* what;
  const char* source;
  const char* expanded;  // the items expanded, in order, each followed by a space
  const char* notes;     // `L:C: message` lines
};

// Note positions count from 1 and point at the derive's path, not at its attribute: in
// `#[derive(Debug, Error)]` nine characters come before `Debug` and seven more before `Error`,
// hence `3:17`. A skipped derive is explained when its name is `Error` or an import bound it,
// while `Clone` or `crate::m::Fail` stays silent. In the last case modules `x` and `y` import
// `Error` from each other, so the lookup has to give up with a note instead of following the
// cycle.
const NamesCase kCases[] = {
    {"a renamed import, nested groups, a glob, `self`",
     "use faultry::Error as E2;\n"
     "#[derive(E2, Debug)] struct A;\n"
     "mod m { use ::faultry::{self as f, Error as Fail}; #[derive(Fail)] struct B; #[derive(f::Error)] struct C; }\n"
     "mod g { use faultry::*; #[derive(Error)] struct D; }\n",
     "A B C D ", ""},
    {"another crate's derive, by path and through a use",
     "#[derive(other_crate::Error)] struct A;\n"
     "use thiserror::Error;\n"
     "#[derive(Debug, Error)] struct B;\n"
     "mod m { use thiserror::Error as E; #[derive(E)] struct C; }\n",
     "",
     "1:10: derive(other_crate::Error) is not faultry's derive: not expanded\n"
     "3:17: derive(Error) is `thiserror::Error` (imported at line 2), not faultry's derive: not expanded\n"
     "4:45: derive(E) is `thiserror::Error` (imported at line 4), not faultry's derive: not expanded\n"},
    {"each module has its own names; `super::*` and a block see more",
     "use faultry::Error;\n"
     "mod a { use other::Error; #[derive(Error)] struct A; }\n"
     "mod b { #[derive(super::Error)] struct B; mod c { use super::super::*; #[derive(Error)] struct C; } }\n"
     "fn f() { #[derive(Error)] struct D; }\n"
     "fn g() { use other::Error; { #[derive(Error)] struct E; } }\n",
     "B C D ",
     "2:36: derive(Error) is `other::Error` (imported at line 2), not faultry's derive: not expanded\n"
     "5:39: derive(Error) is `other::Error` (imported at line 5), not faultry's derive: not expanded\n"},
    {"std has no derive `Error`: its names do not shadow faultry's",
     "use std::error::Error;\nuse faultry::Error;\n#[derive(Error)] struct A;\n"
     "mod m { use std::{error::Error, io}; #[derive(Error)] struct B; }\n",
     "A B ", ""},
    {"a renamed dependency, and an alias of faultry",
     "extern crate my_errors as faultry;\nextern crate faultry as fy;\n"
     "use my_errors::Error as E;\n#[derive(E)] struct A;\n#[derive(fy::Error)] struct B;\n"
     "#[derive(faultry::Error)] struct C;\n",
     "A B C ", ""},
    {"names that bind nothing: `as _`, a macro_rules! body, an enum's variants",
     "use faultry::Error as _;\n"
     "macro_rules! m { () => { use thiserror::Error; } }\n"
     "enum Kind { X }\nuse Kind::*;\n"
     "#[derive(Error)] struct A;\n",
     "A ", ""},
    {"`crate::` in a file that may be a module of the crate",
     "#[derive(crate::Error)] struct A;\n#[derive(crate::m::Fail)] struct B;\nmod m {}\n", "A ",
     "1:10: cannot tell whether derive(crate::Error) is faultry's derive: the file may not be the crate root; "
     "expanded as if it were\n"},
    {"other derives stay silent",
     "use serde::Serialize;\n#[derive(Serialize, Clone)] struct A;\n#[derive(core::fmt::Debug, Fail)] struct B;\n", "",
     ""},
    {"what the file cannot tell: taken as faultry's, with a note",
     "use other::prelude::*;\n#[derive(Error)] struct A;\n"
     "mod errors;\nmod m { use crate::errors::Error as Fail; #[derive(Fail)] struct B; }\n"
     "mod n { use super::super::Error; #[derive(Error)] struct C; }\n"
     "#[derive(crate::Error)] struct D;\n"
     "mod x { pub use super::y::Error; }\nmod y { pub use super::x::Error; }\n"
     "mod z { use super::x::Error; #[derive(Error)] struct E; }\n",
     "A B C D E ",
     "2:10: cannot tell whether derive(Error) is faultry's derive: `Error` may come from the glob import at line 1; "
     "expanded as if it were\n"
     "4:52: cannot tell whether derive(Fail) is faultry's derive: module `errors` (line 3) is in another file; "
     "expanded as if it were\n"
     "5:43: cannot tell whether derive(Error) is faultry's derive: `super` of the file's top level is outside the "
     "file; expanded as if it were\n"
     "6:10: cannot tell whether derive(crate::Error) is faultry's derive: `Error` may come from the glob import at "
     "line 1; expanded as if it were\n"
     "9:39: cannot tell whether derive(Error) is faultry's derive: there are too many imports and scopes to follow; expanded "
     "as if it were\n"},
};

// Each case checks both halves of a decision, since an item may be expanded silently, expanded
// with a note, skipped with a note or skipped silently.
TEST(CliNames, FollowsTheFilesNames) {
  for (const NamesCase& c : kCases) {
    faultry::cli::ExpandFileReport report;
    // Success does not mean that something was expanded: the case with another crate's derives
    // expands nothing and must still return true.
    ASSERT_TRUE(faultry::cli::expand_file(c.source, faultry::cli::ExpandFileOptions(), report)) << c.what;
    std::string expanded;
    // Each expanded item's code starts with a `// ---- Name` line. For `// ---- A` at 0 the name
    // starts at 8 and the newline is at 9, so its length is 9 - 0 - 8 = 1. Stepping on by the
    // marker's eight characters keeps the next search from finding the same marker again.
    for (size_t at = 0; (at = report.out.find("// ---- ", at)) != std::string::npos; at += 8)
      expanded += report.out.substr(at + 8, report.out.find('\n', at) - at - 8) + " ";
    std::string notes;
    for (const faultry::cli::Note& note : report.notes) {
      // The table lists no error notes, so they are left out before the comparison.
      if (!note.error)
        notes += std::to_string(note.line) + ":" + std::to_string(note.column) + ": " + note.message + "\n";
    }
    EXPECT_EQ(expanded, c.expanded) << c.what;
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

// Files no one writes, which a slip in the lookups would make quadratic (or
// worse, in a cycle of globs): each finishes at once, with its answer.
TEST(CliNames, LargeFilesStayLinear) {
  // No clock is read, so a slip shows as a test that hangs or crawls: 30000 squared is 900 million
  // steps.
  constexpr int kN = 30000;
  // One import with 30000 nested groups, so recursion once per brace would go that deep. None of
  // its names is `Error`, and the bare derive at the end still counts as faultry's.
  std::string deep_use = "use ";
  for (int i = 0; i < kN; ++i) deep_use += "a::{b, ";
  deep_use += "c" + std::string(kN, '}') + ";\n#[derive(Error)] struct S;\n";

  std::string globs;  // every module a glob of its parent and of the next one
  // The top level globs `m0`, whose `super::*` leads back to the top level, so the globs form
  // cycles. The last module's second glob names `m3000`, which does not exist.
  for (int i = 0; i < kN / 10; ++i)
    globs += "mod m" + std::to_string(i) + " { use super::*; use super::m" + std::to_string(i + 1) + "::*; }\n";
  globs += "use m0::*;\n";
  // All these derives ask the same question. Walking the 3000 modules afresh for each would take 9
  // million visits.
  for (int i = 0; i < kN / 10; ++i) globs += "#[derive(Error)] struct S;\n";

  std::string same;  // one name bound many times
  // `x` is not faultry, so none of the derives below is expanded. Scanning every import for each
  // of them would cost 30000 * 3000 = 90 million steps.
  for (int i = 0; i < kN; ++i) same += "use x::Error;\n";
  for (int i = 0; i < kN / 10; ++i) same += "#[derive(Error)] struct S;\n";

  std::string deep_blocks = "use faultry::Error;\nfn f() " + std::string(kN, '{');
  // `self::` names the enclosing module, here the file's top level with its faultry import,
  // however many blocks lie between. The closing braces must match both the 30000 plain blocks and
  // these 3000.
  for (int i = 0; i < kN / 10; ++i) deep_blocks += "{ #[derive(self::Error)] struct S; ";
  deep_blocks += std::string(kN + kN / 10, '}');

  const struct {
    const std::string& source;
    // `kN` has to stay a constant expression: inside braces an int converts to size_t without a
    // narrowing error only when its value is known at compile time.
    size_t expanded;
  } cases[] = {{deep_use, 1}, {globs, kN / 10}, {same, 0}, {deep_blocks, kN / 10}};
  for (const auto& c : cases) {
    faultry::cli::ExpandFileReport report;
    ASSERT_TRUE(faultry::cli::expand_file(c.source, faultry::cli::ExpandFileOptions(), report));
    // The sources run to hundreds of thousands of characters, so a failure prints just the start.
    EXPECT_EQ(report.expanded, c.expanded) << c.source.substr(0, 80);
  }
}

}  // namespace
