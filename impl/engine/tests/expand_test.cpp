// The expansion helpers on their own, and properties of whole expansions that the
// golden files do not show at a glance: one compile error and two placeholders for
// every rejected item, and without Request a type check in place of `provide`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/lex.hpp"
#include "expand/expand.hpp"
#include "model/prop.hpp"
#include "pipeline.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// The item modelled from `src`, or null when it does not parse or model.
std::unique_ptr<test::ParsedItem> parse(const std::string& src) {
  auto p = test::parse_model(src);
  if (!p->ok) return nullptr;
  return p;
}

TokenStream expand_source(const std::string& src, bool provide = true) {
  ExpandOptions options;
  options.provide = provide;
  return expand_tokens(test::lex_tokens(src), options, test::texts());
}

TEST(ExpandHelpers, OptionTypes) {
  struct Case {
    const char* type;
    const char* inner;  // nullptr: not an Option
  };
  const Case cases[] = {
      {"Option<E>", "E"},
      {"std::option::Option<E>", "E"},
      {"core::option::Option<Vec<E>>", "Vec<E>"},
      {"Option::<E>", "E"},
      {"my::Option<E>", "E"},  // only the last segment counts
      {"<T as Tr>::Option<E>", "E"},
      {"Option", nullptr},
      {"Option<>", nullptr},
      {"Option<A, B>", nullptr},
      {"Option<'a>", nullptr},
      {"Option<N = u8>", nullptr},
      {"Option(u8)", nullptr},
      {"&'a Option<E>", nullptr},
      {"(Option<E>)", nullptr},
      {"Box<Option<E>>", nullptr},
      {"[Option<E>; 1]", nullptr},
      {"Opt<E>", nullptr},
  };
  for (const Case& c : cases) {
    auto p = parse(std::string("struct S<'a> { f: ") + c.type + " }");
    ASSERT_TRUE(p) << c.type;
    const syntax::Item& item = p->item;
    const syntax::TypeId ty = p->input.struct_.fields[0].field_type;
    EXPECT_EQ(type_is_option(item, ty), c.inner != nullptr) << c.type;
    const std::string expected = c.inner ? c.inner : c.type;
    EXPECT_EQ(key_text(unoptional_type(item, ty)), key_text(test::lex_tokens(expected))) << c.type;
  }
}

TEST(ExpandHelpers, FieldsPattern) {
  struct Case {
    const char* item;
    const char* pattern;
  };
  const Case cases[] = {
      {"struct S;", "{ }"},
      {"struct S {}", "{ }"},
      {"struct S { a: u8, r#type: u8 }", "{ a , r#type }"},
      {"struct S(u8);", "( _0 )"},
      {"struct S(u8, u8, u8);", "( _0 , _1 , _2 )"},
  };
  for (const Case& c : cases) {
    auto p = parse(c.item);
    ASSERT_TRUE(p) << c.item;
    EXPECT_EQ(print_tokens(fields_pat(p->input.struct_.fields)), c.pattern) << c.item;
  }
}

TEST(ExpandHelpers, PositionalBindingsCarryTheMemberSpan) {
  auto p = parse("#[error(\"{0}\")] struct S(u8, u8);");
  ASSERT_TRUE(p);
  const Vector<Field>& fields = p->input.struct_.fields;
  TokenStream pat = fields_pat(fields);
  ASSERT_EQ(pat.size(), 5u);  // ( _0 , _1 )
  EXPECT_EQ(pat.toks[1].span, fields[0].member.span);
  EXPECT_EQ(pat.toks[3].span, fields[1].member.span);
  EXPECT_NE(fields[0].member.span, kCallSite);
  EXPECT_EQ(pat.toks[2].span, kCallSite);
}

TEST(ExpandHelpers, FromInitializer) {
  struct Case {
    const char* item;
    const char* initializer;
  };
  const Case cases[] = {
      {"struct S { #[from] e: E }", "{ e : source , }"},
      {"struct S(#[from] E);", "{ 0 : source , }"},
      {"struct S { #[from] e: Option<E> }", "{ e : ::core::option::Option::Some ( source ) , }"},
      {"struct S(u8, #[from] E, Backtrace);",
       "{ 1 : source , 2 : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) , }"},
      {"struct S { #[from] e: Option<E>, #[backtrace] b: Option<std::backtrace::Backtrace> }",
       "{ e : ::core::option::Option::Some ( source ) , "
       "b : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) , }"},
      {"struct S { #[from] #[backtrace] e: E }", "{ e : source , }"},
  };
  for (const Case& c : cases) {
    auto p = parse(c.item);
    ASSERT_TRUE(p) << c.item;
    const Struct& s = p->input.struct_;
    const Field* from = from_field(s.fields);
    ASSERT_NE(from, nullptr) << c.item;
    const Field* backtrace = distinct_backtrace_field(p->item, s.fields);
    EXPECT_EQ(key_text(from_initializer(p->item, *from, backtrace)), key_text(test::lex_tokens(c.initializer))) << c.item;
  }
}

int count_idents(const TokenStream& ts, const char* name) {
  int n = 0;
  for (const Token& t : ts.toks) n += t.is_ident(name) ? 1 : 0;
  return n;
}

// Whatever failed after parsing, the answer has the same shape: the error first,
// then an error and a Display placeholder.
TEST(Expand, RejectedItemsGetOneErrorAndTwoPlaceholders) {
  const char* items[] = {
      "union U { a: u8 }",
      "#[error(transparent)] struct E;",
      "#[error(\"a\")] #[error(\"b\")] struct E;",
      "struct E { #[source] #[source] a: X }",
      "enum E<T: Clone> where T: Send { #[from] A(T), #[error(transparent)] B }",
      "enum E { #[error(\"a\")] A, B }",
      "#[error(\"{}\", .0u8)] struct E(u8);",
  };
  for (const char* src : items) {
    TokenStream out = expand_source(src);
    ASSERT_GE(out.size(), 6u) << src;
    EXPECT_TRUE(out.toks[0].is_ident("compile_error")) << src;
    EXPECT_EQ(count_idents(out, "compile_error"), 1) << src;
    EXPECT_EQ(count_idents(out, "impl"), 2) << src;
    EXPECT_EQ(count_idents(out, "unreachable"), 1) << src;
  }
}

// Nesting past the limit is refused before parsing, at the first group too deep,
// with the limit in the message; the limit itself is accepted.
TEST(Expand, NestingLimit) {
  const uint32_t limit = syntax::kMaxNesting;
  // The attribute's bracket and parenthesis are two levels.
  auto item = [](uint32_t parens) {
    return "#[error(\"{}\", " + std::string(parens, '(') + "1" + std::string(parens, ')') + ")] struct S;";
  };
  EXPECT_EQ(count_idents(expand_source(item(limit - 2)), "compile_error"), 0);

  const Lexed deep = lex(item(limit - 1));
  TextArena texts;
  const TokenStream out = expand_tokens(deep.tokens, ExpandOptions{}, texts);
  ASSERT_EQ(count_idents(out, "compile_error"), 1);
  // `# [ error ( "{}" ,` and then the parentheses: the last one is past the limit.
  const Token& too_deep = deep.tokens.toks[6 + limit - 2];
  ASSERT_TRUE(too_deep.is_open(Delim::Paren));
  EXPECT_EQ(out.toks[0].span, too_deep.open_span);
  const Token& message = out.toks[3];
  ASSERT_EQ(message.kind, TokKind::Literal);
  const std::string text = test::str(message.text());
  EXPECT_NE(text.find("at most " + std::to_string(limit) + " nested"), std::string::npos) << text;
  EXPECT_EQ(message.span, too_deep.open_span);
}

// The predicate the error placeholder adds, after the item's own where clause.
TEST(Expand, FallbackWhereClause) {
  struct Case {
    const char* item;
    const char* header;  // the error placeholder, from `impl` to its body
  };
  const Case cases[] = {
      {"union U { a: u8 }", "impl std::error::Error for U where for < 'workaround > U : ::core::fmt::Debug , { }"},
      {"union U<T: Clone = u8> where T: Send { a: T }",
       "impl < T : Clone > std::error::Error for U < T > where T : Send , "
       "for < 'workaround > U < T > : ::core::fmt::Debug , { }"},
      {"union U<T> where T: Send, T: Sync, { a: T }",
       "impl < T > std::error::Error for U < T > where T : Send , T : Sync , "
       "for < 'workaround > U < T > : ::core::fmt::Debug , { }"},
      {"union U<'a, T: Tr<X>> where T: Tr<Y> { a: &'a T }",
       "impl < 'a , T : Tr < X > > std::error::Error for U < 'a , T > where T : Tr < Y > , "
       "for < 'workaround > U < 'a , T > : ::core::fmt::Debug , { }"},
      {"union U<const N: usize = 3> where { a: [u8; N] }",
       "impl < const N : usize > std::error::Error for U < N > where "
       "for < 'workaround > U < N > : ::core::fmt::Debug , { }"},
  };
  for (const Case& c : cases) {
    TokenStream out = expand_source(c.item);
    std::string text = to_std(key_text(out));
    const std::string expected = to_std(key_text(test::lex_tokens(c.header)));
    EXPECT_NE(text.find(expected), std::string::npos) << c.item << "\n" << print_tokens(out);
  }
}

// Removes every `fn provide ... { ... }`.
TokenStream without_provide(const TokenStream& ts) {
  TokenStream out;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts.toks[i].is_ident("fn") && i + 1 < ts.size() && ts.toks[i + 1].is_ident("provide")) {
      size_t j = i;
      while (j < ts.size() && !ts.toks[j].is_open(Delim::Brace)) ++j;
      int depth = 0;
      for (; j < ts.size(); ++j) {
        if (ts.toks[j].kind == TokKind::Open) ++depth;
        if (ts.toks[j].kind == TokKind::Close && --depth == 0) break;
      }
      i = j;
      continue;
    }
    out.push(ts.toks[i]);
  }
  return out;
}

// Splits off the item that type-checks backtraces without provide,
// `# [ ... ] const _ : ( ) = { ... } ;`, which comes last.
TokenStream take_backtrace_check(TokenStream& ts) {
  TokenStream check;
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    if (!ts.toks[i].is_ident("const") || !ts.toks[i + 1].is_ident("_")) continue;
    size_t begin = i;
    while (begin > 0 && !ts.toks[begin - 1].is_punct('#')) --begin;  // back over `# [ allow ( ... ) ]`
    if (begin > 0) --begin;
    check.toks.append(ts.toks.data() + begin, ts.size() - begin);
    ts.toks.resize(begin);
    break;
  }
  return check;
}

// Without Request the provide methods are left out and everything else is the
// same, but for one item at the end that type-checks each backtrace a provide
// method would hand over: one check per `provide_ref`.
TEST(Expand, WithoutRequestProvideBecomesATypeCheck) {
  const char* items[] = {
      "#[error(\"x\")] struct S { source: E, backtrace: Backtrace }",
      "#[error(\"x\")] struct S(#[from] E, Backtrace);",
      "#[error(\"x\")] struct S<T: Tr, 'a> where T: 'a { #[backtrace] b: Option<&'a T> }",
      "#[error(\"x\")] struct S { #[backtrace] source: E }",
      "enum E { #[error(\"a\")] A(Backtrace), #[error(\"b\")] B { #[backtrace] source: X } }",
      "enum E { #[error(\"a\")] A(#[backtrace] Option<Bt>, #[source] X), #[error(\"b\")] B { s: X, b: Backtrace } }",
      "enum E { #[error(\"a\")] A(Backtrace), #[error(\"b\")] B }",
      "#[error(\"x\")] struct S { source: E }",
  };
  for (const char* src : items) {
    TokenStream with = expand_source(src, true);
    TokenStream without = expand_source(src, false);
    TokenStream check = take_backtrace_check(without);
    EXPECT_EQ(count_idents(without, "provide"), 0) << src;
    EXPECT_EQ(count_idents(without, "Request"), 0) << src;
    EXPECT_EQ(print_tokens(without), print_tokens(without_provide(with))) << src;
    EXPECT_EQ(count_idents(check, "Backtrace"), count_idents(with, "provide_ref")) << src << "\n" << print_tokens(check);
    EXPECT_EQ(count_idents(take_backtrace_check(with), "const"), 0) << src;
  }
}

TEST(Expand, ValidItemsHaveNoCompileError) {
  const char* items[] = {
      "#[error(\"x\")] struct S;",
      "enum E {}",
      "#[error(transparent)] enum E { A(X), B { b: Y } }",
      "enum E<T> { #[error(\"{0:?}\")] A(T), #[error(transparent)] B(T) }",
      "struct S<'a, T: 'a, const N: usize> where T: Send { source: &'static T, r: &'a [u8; N] }",
  };
  for (const char* src : items) {
    TokenStream out = expand_source(src);
    EXPECT_EQ(count_idents(out, "compile_error"), 0) << src << "\n" << print_tokens(out);
    EXPECT_GE(count_idents(out, "impl"), 1) << src;
  }
}

// Which attributes give every implementation `allow(deprecated)`: a deprecation
// of the item, or an allowance of deprecated uses on the item, a variant or a
// field, also behind cfg_attr. Nothing else, so other output stays as it is.
TEST(Expand, DeprecationAllowances) {
  struct Case {
    const char* item;
    bool allowed;
  };
  const Case cases[] = {
      {"#[deprecated] struct S;", true},
      {"#[deprecated = \"x\"] struct S;", true},
      {"#[deprecated(since = \"1\", note = \"x\")] enum E {}", true},
      {"#[cfg_attr(feature = \"a\", deprecated)] struct S;", true},
      {"#[cfg_attr(a, cfg_attr(b, derive(X), deprecated(note = \"x\")))] struct S;", true},
      {"#[allow(deprecated)] struct S;", true},
      {"#[allow(unused, clippy::all, deprecated)] struct S;", true},
      {"#[expect(deprecated, reason = \"x\")] struct S;", true},
      {"struct S(#[allow(deprecated)] #[from] Old);", true},
      {"struct S { #[cfg_attr(all(), allow(deprecated))] f: Old }", true},
      {"enum E { #[allow(deprecated)] A(Old) }", true},
      {"enum E { A(#[allow(deprecated)] Old) }", true},
      // Deprecated variants and fields are already allowed where generated code
      // names them; other words are no allowance.
      {"enum E { #[deprecated] A }", false},
      {"struct S { #[deprecated] f: u8 }", false},
      {"struct S(#[cfg_attr(all(), deprecated)] u8);", false},
      {"#[cfg_attr(deprecated, derive(X))] struct S;", false},
      {"#[allow(clippy::deprecated, deprecated_in_future)] struct S;", false},
      {"#[warn(deprecated)] #[doc = \"deprecated\"] #[error(\"deprecated\")] struct S;", false},
      {"#[a::deprecated] struct S;", false},
  };
  for (const Case& c : cases) {
    auto p = test::parse_item(c.item);
    ASSERT_TRUE(p->ok) << c.item;
    EXPECT_EQ(allows_deprecated(p->item), c.allowed) << c.item;
  }
}

}  // namespace
}  // namespace faultry
