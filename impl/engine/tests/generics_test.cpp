// Bound inference: which field types count as mentioning a type parameter, and
// the where clauses built from inserted bounds.
#include <gtest/gtest.h>

#include <string>

#include "cli/lex.hpp"
#include "model/generics.hpp"
#include "syntax/quote.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// Tokens from source text, with throwaway spans.
TokenStream tokens(const std::string& text) { return test::lex_tokens(text); }
std::string canonical(const std::string& text) { return to_std(print_tokens(tokens(text))); }

TEST(ParamsInScope, WhichTypesMentionAParameter) {
  struct Case {
    const char* ty;
    bool mentions;
  } cases[] = {
      {"T", true},
      {"Vec<T>", true},
      {"Option<Box<T>>", true},
      {"Result<T, io::Error>", true},
      {"HashMap<String, T>", true},
      {"Wrap<'a, T, N>", true},
      {"a::b::<T>::C", true},
      // Lifetimes and const parameters are not in the set.
      {"N", false},
      {"Wrap<'a, N>", false},
      {"String", false},
      {"U", false},
      // Nothing is entered but path types and their angle-bracketed type arguments.
      {"&'a T", false},
      {"[T; N]", false},
      {"(T, String)", false},
      {"(T)", false},
      {"Box<dyn Tr<T>>", false},
      {"Option<&T>", false},
      {"fn() -> T", false},
      {"Box<dyn Fn(T)>", false},
      {"Box<*const T>", false},
      {"impl Tr<T>", false},
      {"Iter<Item = T>", false},
      // Only a bare single segment names a parameter.
      {"T::Assoc", false},
      {"<T as Tr>::Assoc", false},
      {"::T", false},
      {"T<>", false},
      {"self::T", false},
  };
  for (const Case& c : cases) {
    auto p = test::parse_item(std::string("struct E<'a, T, const N: usize> { f: ") + c.ty + " }");
    ASSERT_TRUE(p->ok) << c.ty;
    ParamsInScope scope(p->item);
    EXPECT_EQ(scope.intersects(p->item.fields[0].ty), c.mentions) << c.ty;
  }
}

TEST(ParamsInScope, NoTypeParameters) {
  auto p = test::parse_item("struct E<'a, const T: usize> { f: T }");
  ASSERT_TRUE(p->ok);
  EXPECT_FALSE(ParamsInScope(p->item).intersects(p->item.fields[0].ty));
}

TEST(ParamsInScope, DeepNestingStaysBounded) {
  // Deeper than the parser allows is rejected there; at the limit the walk still ends.
  std::string ty;
  const unsigned depth = syntax::kMaxNesting / 2;
  for (unsigned i = 0; i < depth; ++i) ty += "Box<";
  ty += "T";
  for (unsigned i = 0; i < depth; ++i) ty += ">";
  auto p = test::parse_item("struct E<T> { f: " + ty + " }");
  if (!p->ok) return;  // the parser's own limit came first
  EXPECT_TRUE(ParamsInScope(p->item).intersects(p->item.fields[0].ty));
}

TEST(InferredBounds, PredicatesInInsertionOrder) {
  auto p = test::parse_item("struct E<T, U>(T, U);");
  ASSERT_TRUE(p->ok);
  InferredBounds b;
  EXPECT_TRUE(b.empty());
  b.insert(tokens("T"), Trait::Display);
  b.insert(tokens("U"), Trait::Debug);
  b.insert(tokens("T"), Trait::Debug);
  b.insert(tokens("T"), Trait::Display);
  EXPECT_FALSE(b.empty());
  EXPECT_EQ(print_tokens(b.augment_where_clause(p->item)),
            canonical("where T : ::core::fmt::Display + ::core::fmt::Debug , U : ::core::fmt::Debug"));
}

TEST(InferredBounds, WhereClauses) {
  struct Insert {
    const char* ty;
    const char* bound;
  };
  struct Case {
    const char* item;
    std::vector<Insert> inserts;
    const char* where;
  } cases[] = {
      {"struct E<T>(T);", {}, ""},
      {"struct E;", {}, ""},
      {"struct E<T>(T) where T: Clone;", {}, "where T: Clone"},
      {"struct E<T>(T) where T: Clone,;", {}, "where T: Clone,"},
      // A written `where` without predicates prints as nothing.
      {"struct E<T> where { t: T }", {}, ""},
      {"struct E<T> where { t: T }", {{"T", "Tr"}}, "where T : Tr"},
      // The user's predicates stay first and unmerged.
      {"struct E<T>(T) where T: Clone;", {{"T", "::core::fmt::Display"}}, "where T: Clone , T : ::core::fmt::Display"},
      // A trailing comma of the user's separates, and none is added at the end.
      {"struct E<T>(T) where T: Clone,;", {{"T", "A"}, {"Self", "B"}}, "where T: Clone, T : A , Self : B"},
      {"struct E<T, U>(T, U) where T: Clone, U: Copy;", {{"T", "A"}}, "where T: Clone, U: Copy , T : A"},
      // Bounds are compared as whole texts.
      {"struct E<T>(T);",
       {{"T", "std::error::Error"}, {"T", "std::error::Error + 'static"}, {"T", "std::error::Error"}},
       "where T : std::error::Error + std::error::Error + 'static"},
      // Types are keyed by their tokens, not by their spacing, and not by what they name.
      {"struct E<T>(T);", {{"Vec<T>", "A"}, {"Vec < T >", "B"}}, "where Vec<T> : A + B"},
      {"struct E<T>(T);", {{"Vec<Vec<T>>", "A"}, {"Vec<Vec<T> >", "B"}}, "where Vec<Vec<T>> : A + B"},
      {"struct E<T>(T);", {{"Vec<T>", "A"}, {"::std::vec::Vec<T>", "A"}}, "where Vec<T> : A , ::std::vec::Vec<T> : A"},
  };
  for (const Case& c : cases) {
    auto p = test::parse_item(c.item);
    ASSERT_TRUE(p->ok) << c.item;
    InferredBounds b;
    for (const Insert& in : c.inserts) b.insert(tokens(in.ty), tokens(in.bound));
    EXPECT_EQ(print_tokens(b.augment_where_clause(p->item)), canonical(c.where)) << c.item;
  }
}

TEST(InferredBounds, SpansOfTheClause) {
  TokenStream ty = ident_stream("T"_t, 40);
  TokenStream bound = ident_stream("Tr"_t, 41);
  {
    // No `where` written: the keyword and the punctuation are the call site's.
    auto p = test::parse_item("struct E<T>(T);");
    ASSERT_TRUE(p->ok);
    InferredBounds b;
    b.insert(ty, bound);
    b.insert(ty, ident_stream("Ur"_t, 42));
    TokenStream out = b.augment_where_clause(p->item);
    ASSERT_EQ(out.size(), 6u);
    const SpanId want[] = {kCallSite, 40, kCallSite, 41, kCallSite, 42};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out.toks[i].span, want[i]) << i;
  }
  {
    // The user's `where` and predicates keep their own spans.
    auto p = test::parse_item("struct E<T>(T) where T: Clone;");
    ASSERT_TRUE(p->ok);
    InferredBounds b;
    b.insert(ty, bound);
    TokenStream out = b.augment_where_clause(p->item);
    ASSERT_EQ(out.size(), 8u);
    const syntax::Generics& g = p->item.generics;
    EXPECT_EQ(out.toks[0].span, p->item.tok(g.where_tok).span);
    EXPECT_EQ(out.toks[1].span, p->item.tok(g.predicates[0].begin).span);
    EXPECT_EQ(out.toks[4].span, kCallSite);  // the comma between
    EXPECT_EQ(out.toks[5].span, 40u);
  }
}

}  // namespace
}  // namespace faultry
