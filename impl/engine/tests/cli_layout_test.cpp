// faultry-expand's plain layout: the spacing and line breaks of typical generated
// code, and that it only ever changes white space (every golden expansion, laid
// out, lexes back to the same tokens, joint or not).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/expand_file.hpp"
#include "cli/layout.hpp"
#include "cli/lex.hpp"

namespace {

namespace fs = std::filesystem;

// The tokens of `src` in the canonical printed form.
std::string tokens_of(const std::string& src) {
  const faultry::Lexed lexed = faultry::lex(src);
  if (lexed.error) return "lex error " + lexed.error->message;
  return faultry::to_std(faultry::key_text(lexed.tokens));
}

std::string layout_of(const std::string& src) {
  const faultry::Lexed lexed = faultry::lex(src);
  EXPECT_FALSE(lexed.error.has_value()) << src;
  return faultry::cli::plain_layout(lexed.tokens);
}

struct LayoutCase {
  const char* input;  // any spacing
  const char* laid_out;
};

TEST(PlainLayout, SpacesAndBreaks) {
  const LayoutCase cases[] = {
      // paths, generics, calls, `impl<..>` before a path, `>>`, `?Sized`, lifetimes
      {"impl < 'a , T : ? Sized > :: core :: fmt :: Display for X < 'a , Vec < Vec < T > > > { }",
       "impl<'a, T: ?Sized> ::core::fmt::Display for X<'a, Vec<Vec<T>>> {}\n"},
      // a function body is a level; `;` ends a line; `->`, `&mut`, `?` and `.`
      {"fn f ( & self , x : & mut u8 ) -> Option < & ( dyn E + 'static ) > { let a = x . y ( ) ? ; a }",
       "fn f(&self, x: &mut u8) -> Option<&(dyn E + 'static)> {\n    let a = x.y()?;\n    a\n}\n"},
      // `where` on its own line, one predicate a line; HRTB `for<..>` keeps its space
      {"impl < T > E for S < T > where T : Debug , for < 'w > S < T > : Debug , { }",
       "impl<T> E for S<T>\nwhere\n    T: Debug,\n    for<'w> S<T>: Debug,\n{}\n"},
      // match arms end at `,` or after their block; short patterns stay on the line
      {"match self { A { x , .. } => f ( x ) , B ( _0 ) => { } C { } => { g ( ) ; } }",
       "match self {\n    A { x, .. } => f(x),\n    B(_0) => {}\n    C {} => {\n        g();\n    }\n}\n"},
      // attributes on lines of their own, a macro call's braces on the line
      {"# [ allow ( a , b :: c ) ] # [ automatically_derived ] :: core :: compile_error ! { \"m\" }",
       "#[allow(a, b::c)]\n#[automatically_derived]\n::core::compile_error! { \"m\" }\n"},
      // unary and binary operators; `!` of a macro call and of a negation; `..`
      {"let r = * a >= - 1 && ! b || c ! ( ) ; let S { a , .. } = & & x ;",
       "let r = *a >= -1 && !b || c!();\nlet S { a, .. } = &&x;\n"},
      // a tuple index after a tuple index is not a float
      {"f ( x . 0 . 1 , 2.5 )", "f(x.0 .1, 2.5)\n"},
      // an `if` inside a macro call's parentheses stays on the line
      {"w ! ( f , \"{}\" , if * c { \"a\" } else { \"b\" } , c = c )",
       "w!(f, \"{}\", if *c { \"a\" } else { \"b\" }, c = c)\n"},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(layout_of(c.input), c.laid_out) << c.input;
    EXPECT_EQ(tokens_of(c.laid_out), tokens_of(c.input)) << c.input;
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlainLayout, KeepsEveryGoldenExpansionsTokens) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(FAULTRY_GOLDEN_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".rs") continue;
    const std::string source = read_file(entry.path());
    faultry::cli::ExpandFileOptions options;
    std::string tokens, plain, error;
    options.layout = faultry::cli::Layout::Tokens;
    if (!faultry::cli::expand_file(source, options, tokens, error)) continue;
    options.layout = faultry::cli::Layout::Plain;
    ASSERT_TRUE(faultry::cli::expand_file(source, options, plain, error));
    // The `// ---- Name` lines are comments: only the code's tokens count.
    EXPECT_EQ(tokens_of(plain), tokens_of(tokens)) << entry.path();
    if (!tokens.empty()) {
      EXPECT_NE(plain, tokens) << entry.path();
    }
    ++files;
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
