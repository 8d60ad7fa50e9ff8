// The item parser: the tree it builds for every shape of declaration and field
// type, the implementation-header pieces cut from generics, its errors and their
// locations, its limits on nesting, and the values of literals.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/lex.hpp"
#include "syntax/item.hpp"
#include "syntax/literal.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

using syntax::GenericArg;
using syntax::Item;
using syntax::PathSegment;
using syntax::Type;
using syntax::TypeId;
using syntax::TypeKind;

// Lexes `src`; the identifiers `«` and `»` become the markers of an invisible
// group, as macro substitution leaves them around `$t:ty`.
Lexed lex_with_groups(const std::string& src) {
  // Works on the finished token list: the lexer delivers each marker as an identifier, and the
  // loop turns it into a delimiter token in place. Positions and spans of the other tokens stay as
  // they were.
  Lexed lexed = test::lex_ok(src);
  for (Token& t : lexed.tokens.toks) {
    if (t.kind == TokKind::Ident && (t.text() == "«" || t.text() == "»")) {
      // The text is read here to tell the two markers apart, so it may be cleared only afterwards.
      t.kind = t.text() == "«" ? TokKind::Open : TokKind::Close;
      t.delim = Delim::None;
      // Each marker names its own span as the opening one; the closing marker is not linked to its
      // partner here.
      t.open_span = t.span;
      t.set_text(Text());
    }
  }
  return lexed;
}
// The returned tokens outlive the local `lexed`, while their text lives in its store. The store is
// therefore moved to a list that is kept before the tokens are handed out.
TokenStream lex_tokens(const std::string& src) {
  Lexed lexed = lex_with_groups(src);
  test::kept_lexer_texts().push_back(std::move(lexed.texts));
  return std::move(lexed.tokens);
}

// The canonical text of some source, for comparing ranges with what was written.
std::string norm(const std::string& src) { return to_std(print_tokens(lex_tokens(src))); }

// Keeps together what a parsed item depends on: its ranges are indexes into `buf`, its error spans
// are indexes into `lexed.spans`, and `src` supplies the text for them.
struct Parsed {
  std::string src;
  Lexed lexed;
  TokenBuffer buf;
  // Starts as an empty item so that the struct can be built before there is anything to parse;
  // `parse` overwrites it.
  Result<Item> item = Item{};

  const Item& it() const { return item.value(); }
  std::string print(TokRange r) const { return to_std(print_tokens(buf, r)); }
  // Where an error starts: the source text of its start span, with its column.
  std::string at(SpanId s) const {
    // An error at the very end of the input has no token to point at and carries the call site,
    // which is no index into the span table.
    if (s == kCallSite) return "<call site>";
    const LineSpan& p = lexed.spans[s];
    // Uses columns as offsets into the whole source, so it is meant for input on one line. In
    // `struct struct;` the second word has columns 8 to 14, which gives `substr(7, 6)` and the
    // result "struct@8".
    return src.substr(p.column - 1, p.end_column - p.column) + "@" + std::to_string(p.column);
  }
};

// Returns a pointer because the item keeps the address of the buffer it was parsed from. The
// object is created at its final place first, then filled and parsed, so that address stays valid
// when the result is passed on.
std::unique_ptr<Parsed> parse(const std::string& src) {
  auto p = std::make_unique<Parsed>();
  p->src = src;
  p->lexed = lex_with_groups(src);
  EXPECT_TRUE(p->buf.assign(p->lexed.tokens)) << src;
  p->item = syntax::parse_item(p->buf);
  return p;
}

// A compact picture of a type tree: `&'a mut Vec<T>`, `paren(T)`, `[u8; _]`.
std::string shape(const Item& it, TypeId id);

// Prints one argument between angle brackets. Associated constants and constraints are reduced to
// their name and a mark, so their value or bounds do not show, and neither do arguments of the
// associated name: `Item<'a> = &'a u8` gives `Item=&'a u8`.
std::string arg_shape(const Item& it, const GenericArg& a) {
  switch (a.kind) {
    case GenericArg::Kind::Lifetime: return "'" + test::str(a.name);
    case GenericArg::Kind::Type: return shape(it, a.type);
    // The range is printed in canonical spacing, so `-1` appears as `const - 1` in the expected
    // shapes.
    case GenericArg::Kind::Const: return "const " + to_std(print_tokens(*it.buf, a.range));
    case GenericArg::Kind::AssocType: return test::str(a.name) + "=" + shape(it, a.type);
    case GenericArg::Kind::AssocConst: return test::str(a.name) + "=const";
    case GenericArg::Kind::Constraint: return test::str(a.name) + ":";
  }
  return "?";
}

// Joins the segments with `::` and shows how each one's arguments were written, in angle brackets
// or in the `Fn(A) -> B` form. The turbofish is printed separately because `Vec<T>` and `Vec::<T>`
// otherwise build the same segments.
std::string path_shape(const Item& it, const syntax::Path& path) {
  std::string s = path.leading_colon ? "::" : "";
  for (size_t i = 0; i < path.segments.size(); ++i) {
    const PathSegment& seg = path.segments[i];
    if (i > 0) s += "::";
    s += seg.ident.view();
    if (seg.args == PathSegment::Args::Angle) {
      s += seg.turbofish ? "::<" : "<";
      for (size_t k = 0; k < seg.angle.size(); ++k) s += (k ? "," : "") + arg_shape(it, seg.angle[k]);
      s += ">";
    } else if (seg.args == PathSegment::Args::Paren) {
      s += "(";
      for (size_t k = 0; k < seg.inputs.size(); ++k) s += (k ? "," : "") + shape(it, seg.inputs[k]);
      s += ")";
      // Without a written return type the output is `kNoType`, so `FnMut()` prints no arrow.
      if (seg.output != syntax::kNoType) s += "->" + shape(it, seg.output);
    }
  }
  return s;
}

// Walks the tree by id: types refer to each other through indexes into `it.types`, and this
// function and the two above call one another until a type has no parts left.
std::string shape(const Item& it, TypeId id) {
  if (id < 0 || static_cast<size_t>(id) >= it.types.size()) return "<none>";
  const Type& t = it.type(id);
  switch (t.kind) {
    case TypeKind::Path:
      // For a qualified path the self type comes first and the trait's segments are part of the
      // path after it. `<T as Tr>::X` therefore prints as `<T>Tr::X`, and `<T>::X` as `<T>X`.
      return (t.qself != syntax::kNoType ? "<" + shape(it, t.qself) + ">" : "") + path_shape(it, t.path);
    case TypeKind::Reference:
      return "&" + (t.has_lifetime ? "'" + test::str(t.lifetime) + " " : "") + (t.mut_ ? "mut " : "") + shape(it, t.elem);
    case TypeKind::Ptr: return (t.mut_ ? "*mut " : "*const ") + shape(it, t.elem);
    case TypeKind::Slice: return "[" + shape(it, t.elem) + "]";
    case TypeKind::Array: return "[" + shape(it, t.elem) + "; _]";
    case TypeKind::Tuple: {
      std::string s = "(";
      for (size_t k = 0; k < t.elems.size(); ++k) s += (k ? "," : "") + shape(it, t.elems[k]);
      // A tuple of one keeps its trailing comma, which separates `(T,)` from the parenthesized
      // type `(T)`.
      return s + (t.elems.size() == 1 ? ",)" : ")");
    }
    // Function pointers, trait objects and `impl` types are reduced to one word. What they contain
    // is covered by the comparison of ranges in the tests, not by the shape.
    case TypeKind::BareFn: return "fn";
    case TypeKind::TraitObject: return "dyn";
    case TypeKind::ImplTrait: return "impl";
    case TypeKind::Never: return "!";
    case TypeKind::Infer: return "_";
    case TypeKind::Paren: return "paren(" + shape(it, t.elem) + ")";
    case TypeKind::Group: return "group(" + shape(it, t.elem) + ")";
    case TypeKind::Macro: return "macro " + path_shape(it, t.path);
  }
  return "?";
}

// Equal ranges count as nested, so a type may cover exactly the same tokens as the one that holds
// it.
bool within(TokRange inner, TokRange outer) { return inner.begin >= outer.begin && inner.end <= outer.end; }

// Every type's range is non-empty and holds the ranges of the types inside it.
void expect_nested_ranges(const Item& it) {
  // The table is flat and includes types at every depth, so comparing each type with its direct
  // children is enough; deeper levels follow from the chain.
  for (const Type& t : it.types) {
    EXPECT_FALSE(t.range.empty());
    std::vector<TypeId> kids;
    if (t.elem != syntax::kNoType) kids.push_back(t.elem);
    if (t.qself != syntax::kNoType) kids.push_back(t.qself);
    kids.insert(kids.end(), t.elems.begin(), t.elems.end());
    for (const PathSegment& seg : t.path.segments) {
      for (const GenericArg& a : seg.angle) {
        // Lifetime and constant arguments have no type, and their id must not reach `it.type`
        // below.
        if (a.type != syntax::kNoType) kids.push_back(a.type);
      }
      kids.insert(kids.end(), seg.inputs.begin(), seg.inputs.end());
      if (seg.output != syntax::kNoType) kids.push_back(seg.output);
    }
    for (TypeId k : kids) EXPECT_TRUE(within(it.type(k).range, t.range)) << print_tokens(*it.buf, t.range);
  }
}

// ---- field types ------------------------------------------------------------

struct TypeCase {
  // The source of the type, put in place of `$` in two kinds of struct.
  const char* type;
  const char* shape;
};

// Some rows settle where a type ends. In `Box<dyn Fn() -> u8 + Send>` the `+ Send` belongs to the
// trait object and not to the return type. `&&T` is a reference to a reference. `Item<'a>` can
// begin a plain type, a binding or a constraint, which is known only from the token after its `>`.
// An empty invisible group in front of `u8` is skipped, while one around `dyn Error` can still be
// followed by `+ Send`.
constexpr TypeCase kTypeCases[] = {
    {"u8", "u8"},
    {"r#type", "type"},
    {"::std::vec::Vec<u8>", "::std::vec::Vec<u8>"},
    {"Vec<Vec<T>>", "Vec<Vec<T>>"},
    {"Vec::<T>", "Vec::<T>"},
    {"a::<T>::B", "a::<T>::B"},
    {"HashMap<K, V,>", "HashMap<K,V>"},
    {"Self", "Self"},
    {"crate::a::B", "crate::a::B"},
    {"self::B", "self::B"},
    {"super::super::B", "super::super::B"},
    {"Foo<'a, T, 3, -1, true, { N + 1 }, 'static>",
     "Foo<'a,T,const 3,const - 1,const true,const { N + 1 },'static>"},
    {"Tr<Item = Vec<u8>>", "Tr<Item=Vec<u8>>"},
    {"Tr<Item: Clone + Send, T>", "Tr<Item:,T>"},
    {"Tr<Item<'a> = &'a u8>", "Tr<Item=&'a u8>"},
    {"Tr<Item<'a>: Clone>", "Tr<Item:>"},
    {"Tr<Item<'a>>", "Tr<Item<'a>>"},
    {"Tr<Item<'a>::X>", "Tr<Item<'a>::X>"},
    {"Tr<N = 3, M = { 4 }>", "Tr<N=const,M=const>"},
    {"<T as Tr>::X", "<T>Tr::X"},
    {"<T>::X", "<T>X"},
    {"<Vec<T> as IntoIterator>::Item", "<Vec<T>>IntoIterator::Item"},
    {"<T as ::a::Tr<U>>::X::Y", "<T>::a::Tr<U>::X::Y"},
    {"Vec<<T as Tr>::X>", "Vec<<T>Tr::X>"},
    {"Fn(A, B) -> C", "Fn(A,B)->C"},
    {"FnMut()", "FnMut()"},
    {"Box<dyn Fn(u8, &str) -> Result<(), E> + Send>", "Box<dyn>"},
    {"Box<dyn Fn() -> u8 + Send>", "Box<dyn>"},
    {"&'a mut T", "&'a mut T"},
    {"&T", "&T"},
    {"&&T", "&&T"},
    {"&'static str", "&'static str"},
    {"&mut [u8]", "&mut [u8]"},
    {"*const T", "*const T"},
    {"*mut [u8]", "*mut [u8]"},
    {"[u8]", "[u8]"},
    {"[u8; 4]", "[u8; _]"},
    {"[T; N + 1]", "[T; _]"},
    {"[[u8; 2]; { 3 }]", "[[u8; _]; _]"},
    {"[u8; N::<u8, u16>()]", "[u8; _]"},
    {"()", "()"},
    {"(T,)", "(T,)"},
    {"(A, B)", "(A,B)"},
    {"(A, B,)", "(A,B)"},
    {"(T)", "paren(T)"},
    {"((T))", "paren(paren(T))"},
    {"((),)", "((),)"},
    {"fn(i32) -> u8", "fn"},
    {"fn()", "fn"},
    {"extern fn()", "fn"},
    {"unsafe extern \"C\" fn(*const u8, ...) -> i32", "fn"},
    {"unsafe extern \"C\" fn(fmt: *const u8, args: ...)", "fn"},
    {"for<'a> fn(&'a u8) -> &'a u8", "fn"},
    {"fn(x: u8, _: u16, #[attr] y: u32)", "fn"},
    {"fn(a::B, <T as Tr>::X)", "fn"},
    {"dyn A + B + 'a", "dyn"},
    {"dyn for<'a> Tr<'a>", "dyn"},
    {"dyn A +", "dyn"},
    {"dyn ?Sized + (Tr) + ~const Drop + [const] Drop + !Send", "dyn"},
    {"impl Trait + 'a", "impl"},
    {"impl Sized + use<'a, T>", "impl"},
    {"impl for<'a> Fn(&'a T) -> &'a T", "impl"},
    {"Box<Error + Send>", "Box<dyn>"},
    {"Error + Send + 'static", "dyn"},
    {"for<'a> Fn(&'a u8)", "dyn"},
    {"(Tr) + Send", "dyn"},
    {"(dyn Error + Send)", "paren(dyn)"},
    {"&(dyn Error + 'static)", "&paren(dyn)"},
    {"Option<Box<dyn std::error::Error + Send + Sync + 'static>>", "Option<Box<dyn>>"},
    {"Pin<Box<dyn Future<Output = ()> + Send + '_>>", "Pin<Box<dyn>>"},
    {"PhantomData<fn() -> T>", "PhantomData<fn>"},
    {"Cow<'a, [u8]>", "Cow<'a,[u8]>"},
    {"!", "!"},
    {"_", "_"},
    {"m!(u8)", "macro m"},
    {"a::m![x; 3]", "macro a::m"},
    {"m! { }", "macro m"},
    {"« Vec<u8> »", "group(Vec<u8>)"},
    {"Vec<« u8 »>", "Vec<group(u8)>"},
    {"&« « T » »", "&group(group(T))"},
    {"« » u8", "u8"},
    {"« a::b »", "group(a::b)"},
    {"« dyn Error » + Send", "dyn"},
    // 2015 names: `dyn` is one unless a bound follows it (a trait object would
    // not parse in the first four), `async`, `await` and `try` always are.
    {"dyn", "dyn"},
    {"dyn::Tr", "dyn::Tr"},
    {"dyn<T>", "dyn<T>"},
    {"Vec<dyn>", "Vec<dyn>"},
    {"&dyn", "&dyn"},
    {"&dyn Tr", "&dyn"},
    {"dyn 'a + Tr", "dyn"},
    {"dyn (Tr)", "dyn"},
    {"dyn ::a::Tr", "dyn::a::Tr"},
    {"async", "async"},
    {"try::await<async>", "try::await<async>"},
    {"Box<dyn async + Send>", "Box<dyn>"},
};

TEST(ItemParser, FieldTypesOfEveryShape) {
  for (const TypeCase& tc : kTypeCases) {
    // The two forms take different ways through the parser: a named field reads the type after a
    // colon, a positional one reads it after an optional visibility. The type is also ended by
    // different delimiters, `}` and `)`.
    for (const char* form : {"struct S { f: $ }", "struct S($);"}) {
      std::string src = form;
      // Replaces the one character `$`, so the type text can have any length.
      src.replace(src.find('$'), 1, tc.type);
      auto p = parse(src);
      ASSERT_TRUE(p->item.ok()) << src << ": " << p->item.error().message;
      const Item& it = p->it();
      ASSERT_EQ(it.fields.size(), 1u) << src;
      TypeId ty = it.fields[0].ty;
      EXPECT_EQ(shape(it, ty), tc.shape) << src;
      // The type's range is exactly what was written (invisible markers print as nothing).
      EXPECT_EQ(p->print(it.type(ty).range), norm(tc.type)) << src;
      // The shape and the outer range could both be right while an inner range is off, so the
      // ranges inside are checked too.
      expect_nested_ranges(it);
    }
  }
}

// After `pub`, a parenthesized group is a visibility restriction only for
// `crate`, `self`, `super` and `in path`; anything else is the field's type.
TEST(ItemParser, VisibilityOrTupleType) {
  // Spacing plays no part in the decision. `pub (crate::H)` starts with `crate` but goes on with
  // `::`, so it is a type, and `pub(crate) (K,)` has a restriction first and a tuple type after
  // it.
  auto p = parse(
      "struct S(pub (A, B), pub(crate) C, pub(in a::b) D, pub(self) E, pub(super) (F), pub G, "
      "pub (crate::H), pub (I), J, pub(crate) (K,));");
  ASSERT_TRUE(p->item.ok()) << p->item.error().message;
  // Pairs of the expected visibility and the shape of the type, in the order of the fields.
  const char* expected[][2] = {
      {"pub", "(A,B)"},         {"pub(crate)", "C"}, {"pub(in a::b)", "D"}, {"pub(self)", "E"},
      {"pub(super)", "paren(F)"}, {"pub", "G"},     {"pub", "paren(crate::H)"}, {"pub", "paren(I)"},
      {"", "J"},                 {"pub(crate)", "(K,)"},
  };
  const Item& it = p->it();
  ASSERT_EQ(it.fields.size(), std::size(expected));
  for (size_t i = 0; i < it.fields.size(); ++i) {
    const syntax::Field& f = it.fields[i];
    EXPECT_EQ(shape(it, f.ty), expected[i][1]) << i;
    // The field's range runs from its first token (visibility included) to its type's end.
    std::string vis = expected[i][0];
    // The expected text is put together from the visibility and the type's own range. That works
    // here because these fields have neither names nor attributes, so nothing else can stand
    // between the two.
    EXPECT_EQ(p->print(f.range), norm(vis + " " + p->print(it.type(f.ty).range))) << i;
  }
  auto q = parse("pub(in crate::a) struct S;");
  ASSERT_TRUE(q->item.ok());
  EXPECT_EQ(q->print(q->it().vis), norm("pub(in crate::a)"));
  // The shape a macro leaves when it passes a visibility on: a group around `pub`, one around
  // `pub(crate)`, and an empty one for a field without visibility. The empty group must not be
  // taken for the field's name.
  auto r = parse("« pub » struct S { « pub(crate) » a: u8, « » b: u8 }");
  ASSERT_TRUE(r->item.ok()) << r->item.error().message;
  // The invisible group is part of the range: it is balanced.
  EXPECT_EQ(r->print(r->it().vis), norm("« pub »"));
  EXPECT_EQ(r->it().fields.size(), 2u);
}

// ---- whole items --------------------------------------------------------------

TEST(ItemParser, AttributesVisibilityAndVariants) {
  // One enum that uses many forms at once. The doc comment reaches the parser as the attribute
  // `doc = " Docs."`, which is why it appears as the first entry of the table below.
  auto p = parse(
      "/// Docs.\n"
      "#[derive(Error, Debug)] #[error(\"x {0}\")] #[a::b = 1 + 2] #[r#as] #[::c{ k }] #[d[1]] #[e = « f »]\n"
      "pub(crate) enum E<'a> {\n"
      "  #[error(\"a\")] A,\n"
      "  B(#[source] io::Error, u8),\n"
      "  C { #[from] x: Box<dyn Error + 'a>, pub y: &'a str, },\n"
      "  pub D = 1 << 3,\n"
      "  F = foo::<u8, Vec<u16>>(|| -> u8 { 1 }, 2),\n"
      "  G(u8,) = N,\n"
      "}");
  ASSERT_TRUE(p->item.ok()) << p->item.error().message;
  const Item& it = p->it();
  EXPECT_EQ(it.kind, syntax::ItemKind::Enum);
  EXPECT_EQ(p->buf[it.ident_tok].text(), "E");
  EXPECT_EQ(p->buf[it.kind_tok].text(), "enum");
  EXPECT_EQ(p->print(it.vis), norm("pub(crate)"));
  // The item's range begins with the first attribute, not with the keyword or the visibility, and
  // ends at the last token of the buffer.
  EXPECT_EQ(it.range.begin, 0u);
  EXPECT_EQ(it.range.end, p->buf.size());

  using Args = syntax::Attribute::Args;
  // What is expected of one attribute; `args_tok` and `value` stay empty where the form of the
  // attribute has no such part.
  struct AttrCase {
    const char* path;
    bool single;
    // Filled for a path of one plain identifier, and without `r#`: `r#as` gives "as". For `a::b`
    // and for `::c`, whose leading colons make it more than a name, it is empty.
    const char* ident;
    Args args;
    const char* args_tok;  // the group's opening delimiter or `=`
    const char* value;
    const char* whole;
  };
  const AttrCase attrs[] = {
      {"doc", true, "doc", Args::NameValue, "=", "\" Docs.\"", "#[doc = \" Docs.\"]"},
      {"derive", true, "derive", Args::List, "(", "", "#[derive(Error, Debug)]"},
      {"error", true, "error", Args::List, "(", "", "#[error(\"x {0}\")]"},
      {"a::b", false, "", Args::NameValue, "=", "1 + 2", "#[a::b = 1 + 2]"},
      {"r#as", true, "as", Args::None, "", "", "#[r#as]"},
      {"::c", false, "", Args::List, "{", "", "#[::c{ k }]"},
      {"d", true, "d", Args::List, "[", "", "#[d[1]]"},
      {"e", true, "e", Args::NameValue, "=", "« f »", "#[e = « f »]"},
  };
  ASSERT_EQ(it.attrs.size(), std::size(attrs));
  for (size_t i = 0; i < it.attrs.size(); ++i) {
    const syntax::Attribute& a = it.attrs[i];
    const AttrCase& want = attrs[i];
    EXPECT_EQ(p->print(a.path), norm(want.path)) << i;
    // For `::c` this is the first colon and not the identifier.
    EXPECT_EQ(a.path_first, a.path.begin) << i;
    EXPECT_EQ(a.single_ident, want.single) << i;
    EXPECT_EQ(a.ident, want.ident) << i;
    EXPECT_EQ(a.args, want.args) << i;
    if (a.args == Args::List) {
      const Token& open = p->buf[a.args_tok];
      EXPECT_EQ(open.kind, TokKind::Open) << i;
      // Picks the character by the number of the delimiter, so the string has to follow the order
      // of `Delim`: parenthesis, brace, bracket.
      EXPECT_EQ(std::string(1, "({["[static_cast<int>(open.delim)]), want.args_tok) << i;
    } else if (a.args == Args::NameValue) {
      EXPECT_TRUE(p->buf[a.args_tok].is_punct('=')) << i;
    }
    // Holds the tokens after `=`. A list or a bare attribute has an empty range here, and its
    // expected text is empty as well.
    EXPECT_EQ(p->print(a.value), norm(want.value)) << i;
    EXPECT_EQ(p->print(a.range), norm(want.whole)) << i;
  }

  // What is expected of one variant, with field and attribute counts first and the discriminant as
  // source text.
  struct VariantCase {
    const char* name;
    syntax::FieldsKind kind;
    size_t fields;
    size_t attrs;
    const char* discriminant;
  };
  using FK = syntax::FieldsKind;
  const VariantCase variants[] = {
      {"A", FK::Unit, 0, 1, ""},
      {"B", FK::Unnamed, 2, 0, ""},
      {"C", FK::Named, 2, 0, ""},
      {"D", FK::Unit, 0, 0, "= 1 << 3"},
      {"F", FK::Unit, 0, 0, "= foo::<u8, Vec<u16>>(|| -> u8 { 1 }, 2)"},
      {"G", FK::Unnamed, 1, 0, "= N"},
  };
  ASSERT_EQ(it.variants.size(), std::size(variants));
  for (size_t i = 0; i < it.variants.size(); ++i) {
    const syntax::Variant& v = it.variants[i];
    EXPECT_EQ(p->buf[v.ident_tok].text(), variants[i].name);
    EXPECT_EQ(v.fields_kind, variants[i].kind) << i;
    EXPECT_EQ(v.fields.size(), variants[i].fields) << i;
    EXPECT_EQ(v.attrs.size(), variants[i].attrs) << i;
    // The range of the discriminant includes its `=`. In F the commas inside `<u8, Vec<u16>>` and
    // inside the call must not end the variant, so the expression cannot simply be cut at the next
    // comma. G shows that a discriminant may also follow fields.
    EXPECT_EQ(p->print(v.discriminant), norm(variants[i].discriminant)) << i;
  }
  // A variant's range takes in its attributes and stops before the comma that separates it from
  // the next.
  EXPECT_EQ(p->print(it.variants[0].range), norm("#[error(\"a\")] A"));
  EXPECT_EQ(p->print(it.variants[3].range), norm("pub D = 1 << 3"));
  const syntax::Variant& b = it.variants[1];
  EXPECT_FALSE(b.fields[0].named);
  EXPECT_EQ(p->print(b.fields[0].range), norm("#[source] io::Error"));
  EXPECT_EQ(b.fields[0].attrs.size(), 1u);
  const syntax::Variant& c = it.variants[2];
  EXPECT_TRUE(c.fields[1].named);
  EXPECT_EQ(p->buf[c.fields[1].ident_tok].text(), "y");
  // The field is written with a trailing comma, which is not part of its range; its visibility is.
  EXPECT_EQ(p->print(c.fields[1].range), norm("pub y: &'a str"));
  EXPECT_EQ(p->print(c.fields[0].range), norm("#[from] x: Box<dyn Error + 'a>"));
}

TEST(ItemParser, StructAndUnionBodies) {
  // One declaration with the kind of its body and the number of fields and `where` predicates it
  // must yield.
  struct BodyCase {
    const char* src;
    syntax::ItemKind kind;
    syntax::FieldsKind fields_kind;
    size_t fields;
    size_t predicates;
  };
  using IK = syntax::ItemKind;
  using FK = syntax::FieldsKind;
  // The `where` clause stands before a body in braces but after one in parentheses, and both
  // orders fill the same list. For an enum the item's own fields stay empty and their kind stays
  // `Unit`, since the fields belong to the variants. `union` is a keyword only where an item
  // starts like one, so a struct and its field may have that name.
  const BodyCase cases[] = {
      {"struct S;", IK::Struct, FK::Unit, 0, 0},
      {"struct S {}", IK::Struct, FK::Named, 0, 0},
      {"struct S();", IK::Struct, FK::Unnamed, 0, 0},
      {"struct S { a: u8, }", IK::Struct, FK::Named, 1, 0},
      {"struct S<T> where T: X;", IK::Struct, FK::Unit, 0, 1},
      {"struct S<T> where T: X { t: T }", IK::Struct, FK::Named, 1, 1},
      {"struct S<T>(T) where T: X;", IK::Struct, FK::Unnamed, 1, 1},
      {"struct S<T>(T, u8,) where T: X, T: Y,;", IK::Struct, FK::Unnamed, 2, 2},
      {"struct S where {}", IK::Struct, FK::Named, 0, 0},
      {"struct union { union: u8 }", IK::Struct, FK::Named, 1, 0},
      {"union U { a: u8, b: f32 }", IK::Union, FK::Named, 2, 0},
      {"pub union U<T: Copy> where T: Clone { a: T }", IK::Union, FK::Named, 1, 1},
      {"enum E {}", IK::Enum, FK::Unit, 0, 0},
      {"enum E<T> where T: X { A(T) }", IK::Enum, FK::Unit, 0, 1},
  };
  for (const BodyCase& bc : cases) {
    auto p = parse(bc.src);
    ASSERT_TRUE(p->item.ok()) << bc.src << ": " << p->item.error().message;
    const Item& it = p->it();
    EXPECT_EQ(it.kind, bc.kind) << bc.src;
    EXPECT_EQ(it.fields_kind, bc.fields_kind) << bc.src;
    EXPECT_EQ(it.fields.size(), bc.fields) << bc.src;
    EXPECT_EQ(it.generics.predicates.size(), bc.predicates) << bc.src;
    // There is one comma entry for each predicate, including a last predicate without a comma
    // after it. The two lists can therefore be walked with the same index.
    EXPECT_EQ(it.generics.predicate_commas.size(), bc.predicates) << bc.src;
  }
}

TEST(ItemParser, GenericParamsAreRecorded) {
  // Mixes the three kinds of parameter in one list. The bounds contain a `for<'x>` with brackets
  // of its own and a default with `<...>`, so the closing `>` of the list must be told apart from
  // those inside it.
  auto p = parse(
      "struct S<#[cfg(x)] 'a: 'b + 'c, 'b, T: ?Sized + for<'x> Fn(&'x T) + 'a = Box<dyn A>, "
      "const N: usize = { 1 + 2 }, U: (Clone) + ~const Drop, const M: i8 = -1, V:>(T);");
  ASSERT_TRUE(p->item.ok()) << p->item.error().message;
  using Kind = syntax::GenericParam::Kind;
  // Expected parts of one parameter. The pieces do not overlap, and `whole` covers them from the
  // attributes to the default, without the separating comma.
  struct ParamCase {
    Kind kind;
    const char* name;
    const char* attrs;
    bool colon;
    // For a constant this holds its type, `usize` or `i8`, as it stands in the same place after
    // the colon.
    const char* bounds;
    // Includes the `=`; an empty text means that there is no default.
    const char* default_value;
    bool comma;
    const char* whole;
  };
  const ParamCase params[] = {
      {Kind::Lifetime, "a", "#[cfg(x)]", true, "'b + 'c", "", true, "#[cfg(x)] 'a: 'b + 'c"},
      {Kind::Lifetime, "b", "", false, "", "", true, "'b"},
      {Kind::Type, "T", "", true, "?Sized + for<'x> Fn(&'x T) + 'a", "= Box<dyn A>", true,
       "T: ?Sized + for<'x> Fn(&'x T) + 'a = Box<dyn A>"},
      {Kind::Const, "N", "", true, "usize", "= { 1 + 2 }", true, "const N: usize = { 1 + 2 }"},
      {Kind::Type, "U", "", true, "(Clone) + ~const Drop", "", true, "U: (Clone) + ~const Drop"},
      {Kind::Const, "M", "", true, "i8", "= -1", true, "const M: i8 = -1"},
      {Kind::Type, "V", "", true, "", "", false, "V:"},
  };
  const syntax::Generics& g = p->it().generics;
  EXPECT_TRUE(g.has_brackets);
  EXPECT_TRUE(p->buf[g.lt_tok].is_punct('<'));
  EXPECT_TRUE(p->buf[g.gt_tok].is_punct('>'));
  ASSERT_EQ(g.params.size(), std::size(params));
  for (size_t i = 0; i < g.params.size(); ++i) {
    const syntax::GenericParam& gp = g.params[i];
    const ParamCase& want = params[i];
    EXPECT_EQ(gp.kind, want.kind) << i;
    EXPECT_EQ(gp.name, want.name) << i;
    EXPECT_EQ(p->print(gp.attrs), norm(want.attrs)) << i;
    // Kept apart from the bounds because a colon may have nothing after it: `V:` has a colon and
    // an empty range of bounds.
    EXPECT_EQ(gp.has_colon, want.colon) << i;
    if (gp.has_colon) {
      EXPECT_TRUE(p->buf[gp.colon_tok].is_punct(':')) << i;
    }
    EXPECT_EQ(p->print(gp.bounds), norm(want.bounds)) << i;
    EXPECT_EQ(p->print(gp.default_value), norm(want.default_value)) << i;
    // A negative token index means that no comma follows, as for the last parameter V.
    EXPECT_EQ(gp.comma_tok >= 0, want.comma) << i;
    EXPECT_EQ(p->print(gp.range), norm(want.whole)) << i;
    if (gp.kind == Kind::Const) {
      EXPECT_TRUE(p->buf[gp.const_tok].is_ident("const")) << i;
    }
    if (gp.kind == Kind::Lifetime) {
      // A lifetime is two tokens, the quote and the identifier. `name_tok` points at the quote,
      // whereas `name` holds the identifier alone, so "a" and not "'a".
      EXPECT_TRUE(p->buf[gp.name_tok].is_punct('\'')) << i;
    } else {
      EXPECT_EQ(p->buf[gp.name_tok].text(), want.name) << i;
    }
  }
}

// The 2018 keywords `async`, `await`, `dyn` and `try` are names in 2015 code, which
// is the only code that can hand them to the derive where a name stands; so are
// `gen` before 2024 and the contextual keywords everywhere.
TEST(ItemParser, LaterEditionsKeywordsAreNames) {
  struct NameCase {
    const char* src;
    // The item's name ends with a colon and a bar is placed before the variants. Lifetimes appear
    // without their quote, so `'await` is listed as `await`.
    const char* names;  // the item, then its generic parameters, variants and fields, in order
  };
  const NameCase cases[] = {
      {"struct async { async: u8, await: dyn, dyn: Box<dyn Tr>, try: try::X, gen: u8 }",
       "async: async await dyn try gen"},
      {"struct S { union: u8, auto: u8, macro_rules: u8, raw: u8, safe: u8, r#async: u8 }",
       "S: union auto macro_rules raw safe async"},
      {"enum try<async, 'await, dyn: async + dyn::Tr, const gen: u8> { async, await(u8), dyn { try: u8 } }",
       "try: async await dyn gen | async await dyn try"},
      {"pub struct await<T>(T, dyn) where T: async<dyn>, dyn: Copy;", "await: T"},
  };
  for (const NameCase& nc : cases) {
    auto p = parse(nc.src);
    ASSERT_TRUE(p->item.ok()) << nc.src << ": " << p->item.error().message;
    const Item& it = p->it();
    std::string names = test::str(p->buf[it.ident_tok].text()) + ":";
    for (const syntax::GenericParam& gp : it.generics.params) names += " " + test::str(gp.name);
    // The fields of a struct follow its parameters without a bar, since the bar is added only if
    // there are variants.
    if (!it.variants.empty()) names += " |";
    for (const syntax::Variant& v : it.variants) {
      names += " " + test::str(p->buf[v.ident_tok].text());
      // Positional fields have no name to list, so `await(u8)` adds the name of the variant and
      // nothing more.
      for (const syntax::Field& f : v.fields) {
        if (f.named) names += " " + test::str(p->buf[f.ident_tok].text());
      }
    }
    for (const syntax::Field& f : it.fields) {
      if (f.named) names += " " + test::str(p->buf[f.ident_tok].text());
    }
    EXPECT_EQ(names, nc.names) << nc.src;
  }
  // A name that stays a keyword in every edition is still refused.
  for (const char* src : {"struct S { match: u8 }", "enum E { A, yield }", "struct S<macro>(u8);"}) {
    EXPECT_FALSE(parse(src)->item.ok()) << src;
  }
}

// ---- implementation headers -----------------------------------------------------

struct SplitCase {
  // One item and the three pieces that an implementation header needs from it, written
  // `impl<impl_generics> Trait for S<ty_generics> where_clause`.
  const char* src;
  // Parameters as declared, with attributes and bounds but without defaults: `T: ?Sized + Clone =
  // u8` becomes `T: ?Sized + Clone`. A colon with no bounds after it is dropped, so `T:` becomes
  // `T`.
  const char* impl_generics;
  // Names only, so `const N: usize = 3` becomes `N` and an attribute such as `#[cfg(x)]` goes too.
  // A trailing comma in the source remains in both bracketed lists.
  const char* ty_generics;
  // Empty when `where` has no predicates, as in `struct S<'a>(&'a u8) where;`. Otherwise the
  // clause is kept with its trailing comma or `+`, and it reads the same whether it stood before
  // or after the body.
  const char* where_clause;
  // False for items with just lifetimes or constants, even though their bracketed lists are not
  // empty.
  bool type_params;
};

// Expected pieces are written as source text, spaced like the item so that the
// joint punctuation matches (`U,>`).
constexpr SplitCase kSplitCases[] = {
    {"struct S;", "", "", "", false},
    {"struct S<>;", "", "", "", false},
    {"struct S<'a>(&'a u8) where;", "<'a>", "<'a>", "", false},
    {"struct S<'a, 'b: 'a + 'static, T: ?Sized + Clone = u8, const N: usize = 3, U,>(T);",
     "<'a, 'b: 'a + 'static, T: ?Sized + Clone, const N: usize, U,>", "<'a, 'b, T, N, U,>", "", true},
    {"struct S<T:, 'a:>(T);", "<T, 'a>", "<T, 'a>", "", true},
    {"struct S<#[cfg(x)] T: Copy, #[a] 'a, #[b] const N: u8>(T);",
     "<#[cfg(x)] T: Copy, #[a] 'a, #[b] const N: u8>", "<T, 'a, N>", "", true},
    {"struct S<T = String>(T);", "<T>", "<T>", "", true},
    {"struct S<const N: usize = { 1 + 2 }>;", "<const N: usize>", "<N>", "", false},
    {"struct S<T>(T) where T: Clone;", "<T>", "<T>", "where T: Clone", true},
    {"struct S<T> where T: Clone, { t: T }", "<T>", "<T>", "where T: Clone,", true},
    {"enum E<T: Clone> where T: Send { A(T) }", "<T: Clone>", "<T>", "where T: Send", true},
    {"struct S<T> where T: Iterator<Item = u8>, for<'x> &'x T: IntoIterator, [T; 2]: Sized, "
     "<T as Iterator>::Item: Copy, 'static: 'static, T:, { t: T }",
     "<T>", "<T>",
     "where T: Iterator<Item = u8>, for<'x> &'x T: IntoIterator, [T; 2]: Sized, "
     "<T as Iterator>::Item: Copy, 'static: 'static, T:,",
     true},
    {"struct S<F: Fn(u8) -> u8>(F) where F: FnOnce() + Send + ;", "<F: Fn(u8) -> u8>", "<F>",
     "where F: FnOnce() + Send +", true},
};

TEST(ImplHeader, SplitsGenerics) {
  for (const SplitCase& sc : kSplitCases) {
    auto p = parse(sc.src);
    ASSERT_TRUE(p->item.ok()) << sc.src << ": " << p->item.error().message;
    // Each piece gets its own stream, because the three functions append to the one they are
    // given.
    TokenStream impl, ty, where;
    syntax::impl_generics(impl, p->it());
    syntax::ty_generics(ty, p->it());
    syntax::where_clause(where, p->it());
    EXPECT_EQ(print_tokens(impl), norm(sc.impl_generics)) << sc.src;
    EXPECT_EQ(print_tokens(ty), norm(sc.ty_generics)) << sc.src;
    EXPECT_EQ(print_tokens(where), norm(sc.where_clause)) << sc.src;
    EXPECT_EQ(syntax::has_type_params(p->it()), sc.type_params) << sc.src;
  }
}

// The pieces are the user's own tokens, so the compiler reports at their source.
TEST(ImplHeader, KeepsTheTokensSpans) {
  auto p = parse("struct S<'a, T: Clone = u8>(&'a T) where T: Send;");
  ASSERT_TRUE(p->item.ok());
  // All three pieces go into one stream here, so the loop below checks their tokens together.
  TokenStream out;
  syntax::impl_generics(out, p->it());
  syntax::ty_generics(out, p->it());
  syntax::where_clause(out, p->it());
  ASSERT_FALSE(out.empty());
  for (const Token& t : out.toks) {
    ASSERT_NE(t.span, kCallSite);
    bool found = false;
    // Looks for an input token with the same span and kind. Comparing the span alone would accept
    // a token of another kind placed at a user's position.
    for (const Token& src : p->buf.toks) found = found || (src.span == t.span && src.kind == t.kind);
    EXPECT_TRUE(found) << print_tokens(out);
  }
  // The first token out is the bracket in `struct S<`, which is the ninth character of the source.
  EXPECT_EQ(p->at(out.toks[0].span), "<@9");
  // The last token is `Send`, with the `;` behind it left out, so it must not claim to be joined
  // to a token that follows.
  EXPECT_FALSE(out.toks.back().joint);
}

// ---- errors -----------------------------------------------------------------------

struct ErrorCase {
  // An input that must be refused, together with the exact message and place.
  const char* src;
  const char* message;
  const char* at;  // the source text at the error's start, with its column
};

// Input that ends inside a group is reported at the closing delimiter, so `#[]` points at `]` in
// column 3. At the top level there is no such token and the call site is used. In `&dyn A + B` the
// reference takes a single bound, which leaves the `+` where the field list expects a comma. The
// lists after "expected" depend on what was already read: after `struct S(u8)` a brace is no
// longer offered.
constexpr ErrorCase kErrorCases[] = {
    {"", "unexpected end of input, expected `struct`, `enum` or `union`", "<call site>"},
    {"fn f() {}", "expected `struct`, `enum` or `union`", "fn@1"},
    {"pub impl X {}", "expected `struct`, `enum` or `union`", "impl@5"},
    {"#[a] pub", "unexpected end of input, expected `struct`, `enum` or `union`", "<call site>"},
    {"struct S; struct T;", "unexpected token", "struct@11"},
    {"struct S {} ;", "unexpected token", ";@13"},
    {"#![inner] struct S;", "inner attributes are not permitted here", "#@1"},
    {"# struct S;", "expected `[`", "struct@3"},
    {"#[] struct S;", "unexpected end of input, expected identifier", "]@3"},
    {"#[a b] struct S;", "unexpected token", "b@5"},
    {"#[a(x) y] struct S;", "unexpected token", "y@8"},
    {"#[a =] struct S;", "unexpected end of input, expected expression", "]@6"},
    {"pub struct", "unexpected end of input, expected identifier", "<call site>"},
    {"struct 3;", "expected identifier", "3@8"},
    {"struct struct;", "expected identifier", "struct@8"},
    {"struct S", "unexpected end of input, expected `where`, `{`, `(` or `;`", "<call site>"},
    {"struct S = 1;", "expected `where`, `{`, `(` or `;`", "=@10"},
    {"struct S(u8)", "unexpected end of input, expected `where` or `;`", "<call site>"},
    {"struct S<T>(T) where T: X", "unexpected end of input, expected `;`", "<call site>"},
    {"struct S<T> where T: X", "unexpected end of input, expected `{` or `;`", "<call site>"},
    {"struct S<T", "unexpected end of input, expected `,` or `>`", "<call site>"},
    {"struct S<T U>;", "expected `,` or `>`", "U@12"},
    {"struct S<3>;", "expected lifetime, identifier or `const`", "3@10"},
    {"struct S<const N>;", "expected `:`", ">@17"},
    {"struct S<T> where T Clone;", "expected `:`", "Clone@21"},
    {"struct S<'a> where 'a 'b;", "expected `:`", "'b@23"},
    {"struct S { a: }", "unexpected end of input, expected type", "}@15"},
    {"struct S { a u8 }", "expected `:`", "u8@14"},
    {"struct S { a: u8 b: u8 }", "expected `,`", "b@18"},
    {"struct S { 1: u8 }", "expected identifier", "1@12"},
    {"struct S { a: 3 }", "expected type", "3@15"},
    {"struct S { a: struct }", "expected type", "struct@15"},
    {"struct S(u8 u8);", "expected `,`", "u8@13"},
    {"struct S { a: [u8; ] }", "unexpected end of input, expected expression", "]@20"},
    {"struct S { a: [u8, 2] }", "expected `;`", ",@18"},
    {"struct S { a: *u8 }", "expected `mut` or `const` keyword in raw pointer type", "u8@16"},
    {"struct S { a: Vec<u8 }", "unexpected end of input, expected `,` or `>`", "}@22"},
    {"struct S { a: (u8 u16) }", "expected `,`", "u16@19"},
    {"struct S { a: <T as Tr> }", "unexpected end of input, expected `::`", "}@25"},
    {"struct S { a: <T Tr>::X }", "expected `>`", "Tr@18"},
    {"struct S { a: fn(u8 u8) }", "expected `,`", "u8@21"},
    {"struct S { a: unsafe u8 }", "expected `fn`", "u8@22"},
    {"struct S { a: &dyn A + B }", "expected `,`", "+@22"},
    {"struct S { a: Vec<#> }", "expected type", "#@19"},
    {"enum E;", "expected `{`", ";@7"},
    {"enum E { A B }", "expected `,`", "B@12"},
    {"enum E { A = }", "unexpected end of input, expected expression", "}@14"},
    {"enum E { A = , B }", "expected expression", ",@14"},
    {"enum E { A(u8 u8) }", "expected `,`", "u8@15"},
    {"union U;", "expected `{`", ";@8"},
    {"union U(u8);", "expected `{`", "(@8"},
};

TEST(ItemParser, ReportsErrorsAtTheOffendingToken) {
  for (const ErrorCase& ec : kErrorCases) {
    auto p = parse(ec.src);
    ASSERT_FALSE(p->item.ok()) << ec.src;
    const Error& e = p->item.error();
    EXPECT_EQ(e.message, ec.message) << ec.src;
    EXPECT_EQ(p->at(e.start), ec.at) << ec.src;
    // Parser errors cover one token, so both ends of the range are the same span.
    EXPECT_EQ(e.start, e.end) << ec.src;
  }
}

// ---- nesting ------------------------------------------------------------------------

constexpr size_t kDeep = 100000;

// Builds the nested inputs below. The count goes up to 100000, so it appends to one string in
// place of making a new one each round.
std::string repeat(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Token streams built directly: the nesting is far past anything a lexer test
// would write by hand.
struct DeepCase {
  // Short label for failure messages; the source itself is far too long to print.
  const char* name;
  std::string src;
  // Whether the item must parse. When it is false, the error must be the one about nesting and no
  // other.
  bool ok;
};

TEST(ItemParser, DeepNestingIsAnErrorNotACrash) {
  // Each refused input reaches the parser's recursion by another construct, so a limit that guards
  // just some of them would be noticed. The last row nests 100 times `Vec<(`, which is 200 levels
  // of types and must still be accepted.
  const DeepCase cases[] = {
      {"parens", "struct S(" + repeat("(", kDeep) + "u8" + repeat(")", kDeep) + ");", false},
      {"references", "struct S(" + repeat("&", kDeep) + "u8);", false},
      {"generic args", "struct S(" + repeat("Vec<", kDeep) + "u8" + repeat(">", kDeep) + ");", false},
      {"arrays", "struct S(" + repeat("[", kDeep) + "u8" + repeat("; 1]", kDeep) + ");", false},
      {"invisible groups", "struct S(" + repeat("« ", kDeep) + "u8" + repeat(" »", kDeep) + ");", false},
      {"bounds", "struct S<T: " + repeat("Tr<dyn ", kDeep) + "X" + repeat(">", kDeep) + ">(T);", false},
      {"where clause", "struct S<T>(T) where T: " + repeat("Fn(", kDeep) + repeat(")", kDeep) + ";", false},
      {"qualified paths", "struct S(" + repeat("<", kDeep) + "T" + repeat(">::X", kDeep) + ");", false},
      // Groups that the parser steps over whole do not count.
      {"attribute", "#[a" + repeat("(", kDeep) + repeat(")", kDeep) + "] struct S;", true},
      {"discriminant", "enum E { A = " + repeat("(", kDeep) + "1" + repeat(")", kDeep) + " }", true},
      {"array length", "struct S([u8; " + repeat("{", kDeep) + "1" + repeat("}", kDeep) + "]);", true},
      {"under the limit", "struct S(" + repeat("Vec<(", 100) + "u8" + repeat(")>", 100) + ");", true},
  };
  for (const DeepCase& dc : cases) {
    Lexed lexed = lex_with_groups(dc.src);
    TokenBuffer buf;
    ASSERT_TRUE(buf.assign(lexed.tokens)) << dc.name;
    Result<Item> item = syntax::parse_item(buf);
    // The message is read only if there is an error, as a successful result has none to give.
    EXPECT_EQ(item.ok(), dc.ok) << dc.name << ": " << (item.ok() ? "" : item.error().message);
    // The second condition keeps the checks below from reading an error that is not there when the
    // expectation above has already failed.
    if (!dc.ok && !item.ok()) {
      EXPECT_EQ(item.error().message, "nesting too deep") << dc.name;
      // Reported inside the item, well before the innermost token.
      const LineSpan& at = lexed.spans[item.error().start];
      // Bounds how deep the parser went before giving up. In the row with bounds each level takes
      // the seven characters of `Tr<dyn `, so column 4000 lies about 570 levels deep, a small part
      // of the 100000 that are written.
      EXPECT_LT(at.column, 4000u) << dc.name;
    }
  }
}

// ---- a file of real declarations ----------------------------------------------------------

// Splits a file into its items: an item ends at a `;` outside any group, or at a
// brace group followed by the next item (or the end).
std::vector<TokenStream> split_items(const TokenStream& file) {
  // Collects tokens into `cur` and cuts after the token that ends an item. The separate streams
  // can then each be given to the parser, which expects exactly one item and refuses anything
  // behind it.
  std::vector<TokenStream> items;
  TokenStream cur;
  size_t depth = 0;
  const PodVector<Token>& t = file.toks;
  for (size_t i = 0; i < t.size(); ++i) {
    // The token is added before the test for an end, so the `;` or the closing brace stays with
    // the item it finishes.
    cur.push(t[i]);
    if (t[i].kind == TokKind::Open) ++depth;
    // Counted down before the depth is tested, so the closing token of an outermost group is
    // itself seen at depth 0.
    if (t[i].kind == TokKind::Close) --depth;
    if (depth != 0) continue;
    bool end = t[i].is_punct(';');
    if (t[i].kind == TokKind::Close && t[i].delim == Delim::Brace) {
      const Token* next = i + 1 < t.size() ? &t[i + 1] : nullptr;
      // A brace group may also stand in the middle of an item, as a constant's default does in
      // `const N: usize = { 3 }>`. There the next token is neither `#` nor an identifier, and the
      // item goes on.
      end = next == nullptr || next->is_punct('#') || next->kind == TokKind::Ident;
      // `where` is the one identifier that continues the item after a brace group; another one is
      // taken as the start of the next item.
      if (next && next->kind == TokKind::Ident) end = next->text() != "where";
    }
    if (end) {
      items.push_back(std::move(cur));
      cur = TokenStream();
    }
  }
  // Tokens left over without a recognized end still become an item, so the parser gets to see them
  // and they are not lost without notice.
  if (!cur.empty()) items.push_back(std::move(cur));
  return items;
}

// The item's keyword after its attributes and visibility, or "".
std::string item_keyword(const TokenBuffer& buf) {
  // Moves a cursor past whatever may stand before the keyword and reads the token it stops at. The
  // buffer itself is not changed.
  Cursor c(&buf);
  while (c.is_punct('#')) {
    // Two steps for one attribute: the `#`, then the bracket group, which `bump` passes as a
    // whole.
    c.bump();
    c.bump();
  }
  if (c.is_ident("pub")) {
    c.bump();
    // Any parenthesized group after `pub` is taken as a restriction. That is enough for items,
    // where a keyword must follow; the question of a tuple type arises only for fields.
    if (c.is_group(Delim::Paren)) c.bump();
  }
  const Token* t = c.peek();
  // The cursor may be at the end, in which case `peek` returns null and the result is empty.
  return t && t->kind == TokKind::Ident ? test::str(t->text()) : "";
}

// Parses every struct, enum and union among `tokens`, modules included; returns
// how many parsed.
size_t parse_items_in(const char* name, const Lexed& lexed, const TokenStream& tokens) {
  // Counts the items that parsed in this stream and in the modules inside it. Items of other kinds
  // are passed over and not counted.
  size_t parsed = 0;
  for (TokenStream& ts : split_items(tokens)) {
    TokenBuffer buf;
    EXPECT_TRUE(buf.assign(std::move(ts)));
    std::string kw = item_keyword(buf);
    // A module with a body ends with its closing brace. `mod x;` does not, and falls through to
    // the test of keywords below, which skips it.
    if (kw == "mod" && buf.size() >= 2 && buf[buf.size() - 1].kind == TokKind::Close) {
      // `partner` gives the index of the matching opening token. `mod m { struct S; }` has 7
      // tokens: the last is 6, its partner is 2, and the range from 3 to 6 holds `struct S ;`
      // without the braces.
      uint32_t open = buf.partner[buf.size() - 1];
      TokenStream body(range_stream(buf, TokRange{open + 1, buf.size() - 1}));
      // The same `lexed` is passed down because the tokens keep their span numbers when they are
      // copied, so lines can still be looked up in the file's table.
      parsed += parse_items_in(name, lexed, body);
      continue;
    }
    if (kw != "struct" && kw != "enum" && kw != "union") continue;
    Result<Item> item = syntax::parse_item(buf);
    if (!item.ok()) {
      SpanId at = item.error().start;
      ADD_FAILURE() << name << ": " << item.error().message << " at line "
                    << (at < lexed.spans.size() ? lexed.spans[at].line : 0);
      continue;
    }
    expect_nested_ranges(item.value());
    ++parsed;
  }
  return parsed;
}

// Reads a file from the `data` directory beside this source file. The path comes from `__FILE__`,
// so the source tree has to be present where the test runs.
void parse_file_items(const char* name, size_t count) {
  std::string here = __FILE__;
  // Keeps the directory with its slash. If the path has no slash, `find_last_of` gives `npos`,
  // adding one makes it 0, and the name is taken relative to the working directory.
  std::string path = here.substr(0, here.find_last_of('/') + 1) + "data/" + name;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Lexed lexed = lex(src);
  // Stops here on a lexer error, before an incomplete token list could produce misleading parser
  // errors. The assertion leaves just this helper, so the caller goes on to its next file.
  ASSERT_FALSE(lexed.error.has_value()) << lexed.error->message << " at line " << lexed.error->line;
  size_t parsed = parse_items_in(name, lexed, lexed.tokens);
  // The count catches items that `split_items` or the keyword test passed over, which would not
  // cause a parse error. It has to be adjusted when a declaration is added to or removed from the
  // file.
  EXPECT_EQ(parsed, count) << name;
}

// Every declaration in the data files parses; valid_items.rs also compiles as
// Rust with the derive, parse_only_items.rs holds what the compiler parses but
// rejects later (unions, `impl Trait` fields, bare trait objects, ...).
TEST(ItemParser, ParsesEveryItemOfTheDataFiles) {
  parse_file_items("valid_items.rs", 42);
  parse_file_items("parse_only_items.rs", 15);
}

// ---- parse_type on a buffer of its own ---------------------------------------------------

TEST(ItemParser, ParsesATypeFromAnotherBuffer) {
  // The type is followed by tokens that do not belong to it. `parse_type` has to stop at the `:`
  // and leave the cursor there, unlike `parse_item`, which refuses tokens left at the end.
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(lex_tokens("Option<&'a T> + Send : Clone")));
  // Receives the nodes of the type, since a `TypeId` is an index into an item's table. The parser
  // also sets its `buf`, so the ranges in those nodes can be resolved.
  Item scratch;
  Cursor c(&buf);
  Result<TypeId> ty = syntax::parse_type(scratch, c);
  ASSERT_TRUE(ty.ok()) << ty.error().message;
  EXPECT_EQ(scratch.buf, &buf);
  // No `dyn` is written: a path followed by `+` and another bound is read as a trait object in the
  // older style.
  EXPECT_EQ(shape(scratch, ty.value()), "dyn");
  EXPECT_TRUE(c.is_punct(':'));
}

// ---- literals -------------------------------------------------------------------------------

Token literal(const std::string& text) {
  // Makes the token by hand and does not lex it, so that texts the lexer might refuse, such as a
  // string without its closing quote, can reach the functions under test. The text is added to the
  // shared store, which the returned token refers to.
  Token t;
  t.kind = TokKind::Literal;
  t.set_text(test::texts().add(from_std(text)));
  return t;
}

// A literal as it is written, whether it counts as a string, and the value it stands for.
struct StringCase {
  const char* text;
  bool ok;
  // A `std::string` and not a C string because one value has a zero byte in the middle; that row
  // gives its length, 9, explicitly.
  std::string value;
};

const StringCase kStringCases[] = {
    {R"("abc")", true, "abc"},
    {R"("")", true, ""},
    {R"("a\nb\r\t\\\0\'\"")", true, std::string("a\nb\r\t\\\0'\"", 9)},
    {R"("\x7F\x41")", true, "\x7F" "A"},
    {R"("\u{48}\u{e9}\u{20AC}\u{1F600}\u{1_F600}")", true, "H\u00e9\u20ac\U0001F600\U0001F600"},
    {"\"a\\\n   \t b\"", true, "ab"},
    {"\"a\\\r\n  b\"", true, "ab"},
    {"\"a\\\n\n  b\"", true, "ab"},
    {"\"a\r\nb\"", true, "a\nb"},
    {"r\"a\r\nb\r\"", true, "a\nb\r"},
    {"\"h\u00e9\"", true, "h\u00e9"},
    {"\"{x} {{}}\"", true, "{x} {{}}"},
    {R"(r"a\nb")", true, "a\\nb"},
    {R"(r#"a "quoted" b"#)", true, "a \"quoted\" b"},
    {R"(r##"x"#y"##)", true, "x\"#y"},
    {R"(r"")", true, ""},
    {R"(b"x")", false, ""},
    {R"(br"x")", false, ""},
    {R"(c"x")", false, ""},
    {R"(cr"x")", false, ""},
    {R"('a')", false, ""},
    {R"(b'a')", false, ""},
    {"1", false, ""},
    {R"("x"suffix)", false, ""},
    {R"(r"x"s)", false, ""},
    {R"(r#"x"#s)", false, ""},
    {R"("\x80")", false, ""},
    {R"("\u{D800}")", false, ""},
    {R"("\u{110000}")", false, ""},
    {R"("\u{1234567}")", false, ""},
    {R"("\u{}")", false, ""},
    {R"("\u{_1}")", false, ""},
    {R"("\u41")", false, ""},
    {R"("\q")", false, ""},
    {R"("abc)", false, ""},
};

TEST(LiteralValue, Strings) {
  for (const StringCase& sc : kStringCases) {
    // The old content makes a function that appends visible: it would give "unchangedabc" where
    // "abc" is expected.
    std::string value = "unchanged";
    bool ok = syntax::string_literal_value(literal(sc.text), value);
    EXPECT_EQ(ok, sc.ok) << sc.text;
    // Both functions must agree on every row, so a literal with a bad escape such as `\q` does not
    // count as a string literal at all.
    EXPECT_EQ(syntax::is_string_literal(literal(sc.text)), sc.ok) << sc.text;
    if (sc.ok) {
      EXPECT_EQ(value, sc.value) << sc.text;
    }
  }
  // An identifier whose text is a plain word; the kind of the token must be tested as well as its
  // text.
  Token ident;
  ident.kind = TokKind::Ident;
  ident.set_text("abc"_t);
  std::string value;
  EXPECT_FALSE(syntax::string_literal_value(ident, value));
}

// An integer literal and the parts it must be split into. The last three members matter only when
// `ok` is true.
struct IntCase {
  const char* text;
  bool ok;
  // Holds `UINT64_MAX` when the number does not fit, so the flag below is needed to tell that
  // apart from a literal with exactly that value.
  uint64_t value;
  // Size is not a syntax error: 18446744073709551616 is one above the largest 64-bit value and is
  // still accepted, with this flag set.
  bool too_large;
  const char* suffix;
};

// In a hexadecimal number `e` and `f` are digits, so `0x1e5` has no exponent and `0x1f32` has no
// suffix. In a decimal one they make a float, and `2f64` is refused. `0x_` has no digit at all.
// `0xffff_ffff_ffff_ffff_f` has 17 hexadecimal digits, 68 bits, and is too large. An unknown
// suffix such as `foo` is split off and left to the caller to judge.
constexpr IntCase kIntCases[] = {
    {"0", true, 0, false, ""},
    {"42", true, 42, false, ""},
    {"1_000_000", true, 1000000, false, ""},
    {"0x1f", true, 31, false, ""},
    {"0x1F_u8", true, 31, false, "u8"},
    {"0x1e5", true, 0x1e5, false, ""},
    {"0x1f32", true, 0x1f32, false, ""},
    {"0o17", true, 15, false, ""},
    {"0b1010", true, 10, false, ""},
    {"0b1_0i64", true, 2, false, "i64"},
    {"1u8", true, 1, false, "u8"},
    {"1_i32", true, 1, false, "i32"},
    {"255usize", true, 255, false, "usize"},
    {"7foo", true, 7, false, "foo"},
    {"18446744073709551615", true, UINT64_MAX, false, ""},
    {"18446744073709551616", true, UINT64_MAX, true, ""},
    {"99999999999999999999999u128", true, UINT64_MAX, true, "u128"},
    {"0xffff_ffff_ffff_ffff_f", true, UINT64_MAX, true, ""},
    {"1.0", false, 0, false, ""},
    {"1.", false, 0, false, ""},
    {"1e5", false, 0, false, ""},
    {"2f64", false, 0, false, ""},
    {"1.5f32", false, 0, false, ""},
    {"1E3u8", false, 0, false, ""},
    {"0x", false, 0, false, ""},
    {"0x_", false, 0, false, ""},
    {"0b2", false, 0, false, ""},
    {"0o8", false, 0, false, ""},
    {"\"1\"", false, 0, false, ""},
    {"'a'", false, 0, false, ""},
};

TEST(LiteralValue, Integers) {
  for (const IntCase& ic : kIntCases) {
    syntax::IntLiteral lit;
    bool ok = syntax::int_literal(literal(ic.text), lit);
    EXPECT_EQ(ok, ic.ok) << ic.text;
    // Skips the comparison of the parts when the literal is refused or was expected to be, since
    // there is nothing meaningful to compare then.
    if (!ok || !ic.ok) continue;
    EXPECT_EQ(lit.value, ic.value) << ic.text;
    EXPECT_EQ(lit.too_large, ic.too_large) << ic.text;
    EXPECT_EQ(lit.suffix, ic.suffix) << ic.text;
  }
}

TEST(LiteralValue, Floats) {
  // A dot is enough, also with nothing after it, and so is an exponent with digits or a float
  // suffix on a whole number. In `3.0foo` the dot decides, whatever the suffix.
  for (const char* text : {"1.0", "1.", "1e5", "1E+5", "2.5e-3", "1e_5", "1.5f32", "2f64", "1_000.000_1", "3.0foo"}) {
    EXPECT_TRUE(syntax::is_float_literal(literal(text))) << text;
  }
  // `1ex` has an `e` but no digits behind it, so it is an integer with the suffix `ex`. The forms
  // with `0x` and `0b` are never floats, and text in quotes is not a number even if it looks like
  // one.
  for (const char* text : {"0x1f", "0x1f32", "0b1", "1", "1u8", "1_i32", "1ex", "\"1.0\"", "'1'"}) {
    EXPECT_FALSE(syntax::is_float_literal(literal(text))) << text;
  }
}

}  // namespace
}  // namespace faultry
