// The model: the field shorthand of display arguments, the message-writing
// statement, the bound set's order, and how members, spans and the enum's error
// attribute reach the variants.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expand/expand.hpp"
#include "format/fmt.hpp"
#include "model/ast.hpp"
#include "syntax/cursor.hpp"
#include "syntax/quote.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// Lexed source; spans are shown as "line:text" (the source they cover).
struct Source : test::LexedText {
  // Offsets into `src` where each line begins, indexed by line number minus one, so spans'
  // one-based lines and columns can be turned into positions.
  std::vector<size_t> line_starts;

  // Reads `src` rather than the parameter, which has been moved from by the time the body runs.
  // For "a\nb" the table becomes {0, 2}; a final newline adds an entry equal to `src.size()`.
  explicit Source(std::string text) : LexedText(std::move(text)) {
    line_starts.push_back(0);
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == '\n') line_starts.push_back(i + 1);
    }
  }
  // Cuts out the source from the start of one span to the end of another, which may lie on a later
  // line. `kCallSite` is tested first because it stands for no place in the source and must not be
  // used as an index into `lexed.spans`.
  std::string text(SpanId start, SpanId end) const {
    if (start == kCallSite || end == kCallSite) return "call_site";
    const LineSpan& a = lexed.spans[start];
    const LineSpan& b = lexed.spans[end];
    // Lines and columns count from one and `end_column` lies just past the last character. For `0`
    // in `, .0` the span has columns 4 to 5, which gives offsets 3 to 4 and the text "1:0".
    size_t from = line_starts[a.line - 1] + a.column - 1;
    size_t to = line_starts[b.end_line - 1] + b.end_column - 1;
    // The prefix is the line of the start alone, even when the text runs over several lines.
    return std::to_string(a.line) + ":" + src.substr(from, to - from);
  }
  std::string text(SpanId s) const { return text(s, s); }
};

// Printed tokens, joint punctuation glued to the punctuation after it; a token
// whose span covers other text than its own is followed by "@" and that text
// ("_0@0" for `.0`).
std::string annotate(const Source& s, const TokenStream& ts) {
  // Both tables are indexed by the numeric value of `Delim`, so their order must stay that of the
  // enum. The last entry belongs to the invisible delimiter, which prints as nothing.
  constexpr const char* kOpen[] = {"(", "{", "[", ""};
  constexpr const char* kClose[] = {")", "}", "]", ""};
  std::string out;
  bool glue = false;
  for (const Token& t : ts.toks) {
    std::string printed;
    switch (t.kind) {
      // `text()` holds a raw identifier without its `r#`. The prefix is put back here so that the
      // printed form equals the covered source and `r#type` gets no "@" note.
      case TokKind::Ident: (printed = t.raw ? "r#" : "") += t.text(); break;
      case TokKind::Literal: printed = test::str(t.text()); break;
      case TokKind::Punct: printed = std::string(1, t.ch); break;
      case TokKind::Open: printed = kOpen[static_cast<int>(t.delim)]; break;
      case TokKind::Close: printed = kClose[static_cast<int>(t.delim)]; break;
    }
    // The space is left out only between a joint punctuation token and another punctuation token,
    // so `..x` prints as `.. x`. Joint punctuation before an identifier is still followed by a
    // space.
    if (!out.empty() && !(glue && t.kind == TokKind::Punct)) out += ' ';
    out += printed;
    glue = t.kind == TokKind::Punct && t.joint;
    // Delimiters are left out of the comparison, since the span of an opening token covers the
    // whole group and would differ from the single printed character.
    if (t.kind != TokKind::Open && t.kind != TokKind::Close) {
      std::string covered = s.text(t.span);
      // Drops the "line:" prefix. "call_site" has no colon, so `find` returns `npos`, adding one
      // wraps to 0, and the whole word is kept; a token without a source place therefore shows as
      // "@call_site".
      covered = covered.substr(covered.find(':') + 1);
      if (covered != printed) out += "@" + covered;
    }
  }
  return out;
}

// Parses the whole of `s` as display arguments. A successful parse must also have used up the
// input, otherwise a parser that stopped early could still match a short expected text. The flag
// is the state before the first token; when false, a leading `.x` is not taken as shorthand.
Result<TokenStream> read_args(const Source& s, bool at_expression_start = false) {
  Cursor c(&s.buf);
  Result<TokenStream> r = parse_token_expr(c, at_expression_start, test::texts());
  if (r.ok()) {
    EXPECT_TRUE(c.eof()) << s.src;
  }
  return r;
}

// Each input starts with the comma that follows the format string, except for the two last ones.
// In `.0.1` the lexer delivers `0.1` as one literal, so the parser splits it into `_0`, `.` and
// `1`, and all three carry the span of `0.1`. `.4294967295` is the largest index that fits in 32
// bits.
TEST(TokenExpr, ShorthandOnlyWhereAnExpressionBegins) {
  struct Case {
    const char* args;
    const char* out;
  } cases[] = {
      {", .0", ", _0@0"},
      {", .0.1", ", _0@0.1 .@0.1 1@0.1"},
      {", .4294967295", ", _4294967295@4294967295"},
      {", .name", ", name"},
      {", .r#type", ", r#type"},
      {", self.0", ", self . 0"},
      {", x.y", ", x . y"},
      {", a.b.c", ", a . b . c"},
      {", f().0", ", f ( ) . 0"},
      {", f(.x, .1)", ", f ( x , _1@1 )"},
      {", [.a]", ", [ a ]"},
      {", { .a }", ", { a }"},
      {", .x.y", ", x . y"},
      {", .0.1.2", ", _0@0.1 .@0.1 1@0.1 . 2"},
      {", - .x", ", - x"},
      {", &.x", ", & x"},
      {", a == .b", ", a == b"},
      {", a && .b || !.c", ", a && b || ! c"},
      {", if .a { .b } else { .c }", ", if a { b } else { c }"},
      {", match .k { _ => .v }", ", match k { _ => v }"},
      {", v[.i]", ", v [ i ]"},
      {", x as .y", ", x as . y"},
      // Not splittable into two indices: left as written.
      {", .0.1f32", ", . 0.1f32"},
      {", .1e3", ", . 1e3"},
      // Reserved words are no field names; 2018 keywords are 2015 ones.
      {", .self", ", . self"},
      {", .async, .await.len(), .dyn, .try", ", async , await . len ( ) , dyn , try"},
      {", x.await", ", x . await"},
      {", ..x", ", .. x"},
      // Before the first comma no expression has begun.
      {" .x", ". x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Source s(c.args);
    Result<TokenStream> r = read_args(s);
    ASSERT_TRUE(r.ok()) << c.args << ": " << r.error().message;
    EXPECT_EQ(annotate(s, r.value()), c.out) << c.args;
  }
}

// The location is the number without its dot, also when the shorthand sits inside nested groups.
// 4294967296 is one more than the largest 32-bit value, and the 23-digit number shows that far
// larger input gives the same error instead of wrapping.
TEST(TokenExpr, IndexErrorsPointAtTheInteger) {
  struct Case {
    const char* args;
    const char* message;
    const char* at;
  } cases[] = {
      {", .0u8", "expected unsuffixed integer", "1:0u8"},
      {", .4294967296", "number too large to fit in target type", "1:4294967296"},
      {", f(g[{ .99999999999999999999999 }])", "number too large to fit in target type",
       "1:99999999999999999999999"},
      {", x, .1usize", "expected unsuffixed integer", "1:1usize"},
  };
  for (const Case& c : cases) {
    Source s(c.args);
    Result<TokenStream> r = read_args(s);
    ASSERT_FALSE(r.ok()) << c.args;
    EXPECT_EQ(r.error().message, c.message) << c.args;
    // Compares both ends of the error's range, since `text` cuts from the start span to the end
    // span.
    EXPECT_EQ(s.text(r.error().start, r.error().end), c.at) << c.args;
  }
}

// The contents of a group change when a shorthand is rewritten, so the group is built anew. Its
// opening token must still cover the source from the opening to the closing delimiter.
TEST(TokenExpr, RebuiltGroupsSpanTheWholeInputGroup) {
  Source s(", f(.x, [.y])");
  Result<TokenStream> r = read_args(s);
  ASSERT_TRUE(r.ok());
  std::vector<std::string> groups;
  // The stream is flat, with groups marked by opening and closing tokens, so this loop meets the
  // nested `[.y]` as well, after the group that holds it.
  for (const Token& t : r.value().toks) {
    if (t.kind == TokKind::Open) groups.push_back(s.text(t.span));
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"1:(.x, [.y])", "1:[.y]"}));
}

TEST(TokenExpr, InvisibleGroupIsCopiedWhole) {
  // `, ⟦.x⟧ , .y`: a macro_rules fragment keeps its dot; the next argument does not.
  TokenStream in;
  // The last argument of each push is a made-up span number. No source text stands behind it, so
  // the result is compared by kind and text and not through `annotate`.
  push_punct(in, ',', false, 1);
  push_open(in, Delim::None, 2);
  push_punct(in, '.', false, 3);
  push_ident(in, "x"_t, 4);
  push_close(in, Delim::None, 5);
  push_punct(in, ',', false, 6);
  push_punct(in, '.', false, 7);
  push_ident(in, "y"_t, 8);
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(in));
  Cursor c(&buf);
  Result<TokenStream> r = parse_token_expr(c, false, test::texts());
  ASSERT_TRUE(r.ok());
  std::string kinds;
  for (const Token& t : r.value().toks) {
    // Writes delimiters as `<` and `>`, because the invisible ones have no text of their own, then
    // identifiers by name and the remaining tokens by their character.
    kinds += t.kind == TokKind::Open ? "<" : t.kind == TokKind::Close ? ">" : t.kind == TokKind::Ident ? test::str(t.text()) : std::string(1, t.ch);
  }
  // The dot inside the group survives although a comma stands before the group. The dot of `.y` is
  // removed, so copying the group has not disturbed the state for the next argument.
  EXPECT_EQ(kinds, ",<.x>,y");
}

// The 2000 nested pairs are balanced, so the depth alone is what the parser can object to. It has
// to come back with an ordinary error value.
TEST(TokenExpr, DeepNestingIsAnErrorNotACrash) {
  std::string deep = ", ";
  for (int i = 0; i < 2000; ++i) deep += "(";
  for (int i = 0; i < 2000; ++i) deep += ")";
  Source s(deep);
  Result<TokenStream> r = read_args(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "format arguments nested too deeply");
}

TEST(DisplayTokens, WriteStrOnlyWithoutArguments) {
  Source s("\"a {} b\" , x");
  Display d;
  d.format_literal = s.buf[0];
  TokenStream plain;
  // The literal contains `{}`, and the result is still a `write_str` call: placeholder text in the
  // literal does not by itself lead to `write!`.
  display_tokens(plain, d);
  EXPECT_EQ(print_tokens(plain), "__formatter . write_str ( \"a {} b\" )");

  d.uses_write_macro = true;
  // The range starts at token 1, the comma after the literal, so the arguments bring their own
  // separator and `display_tokens` adds none between the literal and `x`.
  d.arguments = range_stream(s.buf, TokRange{1, s.buf.size()});
  TokenStream written;
  display_tokens(written, d);
  EXPECT_EQ(print_tokens(written), ":: core :: write ! ( __formatter , \"a {} b\" , x )");
  // The literal and the arguments keep their spans; the rest is the call site's.
  std::string spans;
  for (const Token& t : written.toks) spans += t.span == kCallSite ? 'c' : 'u';
  // The ten leading tokens are `::` as two, `core`, `::` as two, `write`, `!`, `(`, `__formatter`
  // and `,`. The literal, the comma and `x` follow with user spans, then the closing parenthesis.
  // This also makes index 10 the literal in the next check.
  EXPECT_EQ(spans, "cccccccccc" "uuu" "c");
  EXPECT_EQ(written.toks[10].span, s.buf[0].span);
}

// Six insertions in mixed order leave five entries, because the pair of field 0 and `Display` is
// given twice. The set has to be ordered as it is filled, since nothing sorts it before the loop
// reads it.
TEST(FormatBounds, SortedByFieldThenTraitWithoutRepeats) {
  FormatBounds set;
  insert_bound(set, 1, Trait::Debug);
  insert_bound(set, 0, Trait::Display);
  insert_bound(set, 0, Trait::Debug);
  insert_bound(set, 0, Trait::Display);
  insert_bound(set, 2, Trait::UpperExp);
  insert_bound(set, 0, Trait::LowerHex);
  std::string order;
  for (const FormatBound& b : set) {
    TokenStream ts;
    trait_tokens(ts, b.trait);
    order += std::to_string(b.index) + " " + to_std(print_tokens(ts)) + "; ";
  }
  EXPECT_EQ(order,
            "0 :: core :: fmt :: Debug; 0 :: core :: fmt :: Display; 0 :: core :: fmt :: LowerHex; "
            "1 :: core :: fmt :: Debug; 2 :: core :: fmt :: UpperExp; ");
}

// ---- the input model ----

struct ParsedItem {
  Source source;
  syntax::Item item;
  // Parses in the body, once both members exist. The source stays beside the item because the
  // spans in the model, and those in errors, are looked up in its text afterwards.
  explicit ParsedItem(std::string text) : source(std::move(text)) { test::parse_item_into(source, item); }
};

// Named members print as written, with `r#` if they had it. A positional member has no name in the
// source, so the span chosen for it is printed after its index.
std::string render_fields(const Source& s, const Vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    out += " ";
    out += f.member.named ? to_std(f.member.ident.written()) : std::to_string(f.member.index) + "@" + s.text(member_span(f.member));
    if (f.mentions_type_param) out += "*";
  }
  return out;
}

// Display and transparent are tested separately because a variant can carry both. Each entry
// starts with a space and the caller adds " ]", so an empty set prints as "[ ]".
std::string render_attrs(const Source& s, const Attrs& a) {
  std::string out;
  if (a.display) out += " display@" + s.text(a.display->format_literal.span);
  if (a.transparent) out += " transparent@" + s.text(a.transparent->keyword_span);
  return out;
}

// "Name[ display@.. transparent@..]: members" per struct or variant; a member
// carries "@span" when positional and "*" when its type names a type parameter.
std::string render(const Source& s, const Input& in) {
  // Reads just the half of `Input` that `is_enum` selects.
  if (!in.is_enum) {
    return test::str(in.struct_.name.text) + "[" + render_attrs(s, in.struct_.attrs) + " ]:" +
           render_fields(s, in.struct_.fields);
  }
  std::string out = test::str(in.enum_.name.text) + "[" + render_attrs(s, in.enum_.attrs) + " ]";
  for (const Variant& v : in.enum_.variants) {
    out += "; " + test::str(v.name.text) + "[" + render_attrs(s, v.attrs) + " ]:" + render_fields(s, v.fields);
  }
  return out;
}

// The expected spans show the choice made for positional members: the `transparent` keyword if
// there is one, else the literal of the display, else the call site. When a variant has both, as
// in the item with `#[error("enum")]` around a transparent variant, the keyword is chosen. In the
// generic struct, `Vec<T>` is marked because the search looks inside type arguments, while the
// lifetime `'a` marks nothing.
TEST(Model, MembersSpansAndInheritance) {
  struct Case {
    const char* item;
    const char* model;
  } cases[] = {
      {"#[error(\"{0} {1}\")]\nstruct S(u8, u16);", "S[ display@1:\"{0} {1}\" ]: 0@1:\"{0} {1}\" 1@1:\"{0} {1}\""},
      {"struct S(u8);", "S[ ]: 0@call_site"},
      {"#[error(transparent)]\nstruct S(E);", "S[ transparent@1:transparent ]: 0@1:transparent"},
      {"#[error(\"unit\")]\nstruct S;", "S[ display@1:\"unit\" ]:"},
      {"struct S<T, 'a> { a: T, b: &'a u8, c: Vec<T>, r#type: u8 }", "S[ ]: a* b c* r#type"},
      {"#[error(\"enum {0}\")]\n"
       "enum E {\n"
       "  A(u8),\n"
       "  #[error(\"own {0}\")] B(u8),\n"
       "  C { x: u8 },\n"
       "  D,\n"
       "}",
       "E[ display@1:\"enum {0}\" ]; A[ display@1:\"enum {0}\" ]: 0@1:\"enum {0}\"; "
       "B[ display@4:\"own {0}\" ]: 0@4:\"own {0}\"; C[ display@1:\"enum {0}\" ]: x; D[ display@1:\"enum {0}\" ]:"},
      // A display of its own, or an inherited one, keeps the enum's `transparent`
      // away; a variant's own `transparent` still receives the enum's display.
      {"#[error(transparent)]\n"
       "enum E {\n"
       "  A(X),\n"
       "  #[error(\"own\")] B(u8),\n"
       "  #[error(transparent)] C(Y),\n"
       "}",
       "E[ transparent@1:transparent ]; A[ transparent@1:transparent ]: 0@1:transparent; "
       "B[ display@4:\"own\" ]: 0@4:\"own\"; C[ transparent@5:transparent ]: 0@5:transparent"},
      {"#[error(\"enum\")]\n"
       "enum E {\n"
       "  #[error(transparent)] A(X),\n"
       "}",
       "E[ display@1:\"enum\" ]; A[ display@1:\"enum\" transparent@3:transparent ]: 0@3:transparent"},
      {"enum E { A(u8), B { x: u8 } }", "E[ ]; A[ ]: 0@call_site; B[ ]: x"},
      {"#[error(\"none\")]\nenum E {}", "E[ display@1:\"none\" ]"},
  };
  for (const Case& c : cases) {
    ParsedItem p(c.item);
    Result<Input> in = input_from_syntax(p.item, test::texts());
    ASSERT_TRUE(in.ok()) << c.item << ": " << in.error().message;
    EXPECT_EQ(render(p.source, in.value()), c.model) << c.item;
  }
}

// Every variant gets its own copy of the enum's display, worked out against the fields of that
// variant. The checks cover the untouched original first and the two copies after it.
TEST(Model, EnumDisplayIsRewrittenPerVariant) {
  ParsedItem p("#[error(\"{0} {x:?}\")] enum E { A(u8), B { x: u8 } }");
  Result<Input> r = input_from_syntax(p.item, test::texts());
  ASSERT_TRUE(r.ok()) << r.error().message;
  // A reference into `r`, which must stay alive for the rest of the test.
  const Enum& e = r.value().enum_;
  // The enum's own display stays as written.
  ASSERT_TRUE(e.attrs.display.has_value());
  EXPECT_EQ(e.attrs.display->format_literal.text(), "\"{0} {x:?}\"");
  EXPECT_TRUE(e.attrs.display->arguments.empty());
  EXPECT_TRUE(e.attrs.display->format_bounds.empty());
  // `{0}` is A's field, `{x:?}` is B's.
  ASSERT_EQ(e.variants.size(), 2u);
  const FormatBounds& a = e.variants[0].attrs.display->format_bounds;
  const FormatBounds& b = e.variants[1].attrs.display->format_bounds;
  // One bound each, though the shared literal has two placeholders: `{x:?}` adds nothing to A,
  // which has no field `x`, and `{0}` adds nothing to B, whose field is named.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].trait, Trait::Display);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].trait, Trait::Debug);
  // The copy still refers to the enum's attribute, so the two can be traced to the same place in
  // the source.
  EXPECT_EQ(e.variants[0].attrs.display->attribute, e.attrs.display->attribute);
}

// Several items hold two mistakes, and the expected message tells which one is met first. A union
// is refused before its fields' attributes are looked at. In the third item the bare `#[error]`
// wins over the repeated `#[source]`, and in the fourth A's field is reached before the attribute
// of B.
TEST(Model, Failures) {
  struct Case {
    const char* item;
    const char* message;
    // The repeated attributes are spaced differently, `#[source] #[ source ]`, so this text shows
    // that the second one is reported and not the first.
    const char* at;
  } cases[] = {
      {"#[error(\"x\")]\nunion U { a: u8 }", "union as errors are not supported", "1:#[error(\"x\")]\nunion U { a: u8 }"},
      {"union U { #[error] a: u8 }", "union as errors are not supported", "1:union U { #[error] a: u8 }"},
      // Attribute lists are read item first, then each variant before its fields.
      {"#[error]\nenum E { A(#[source] #[source] X) }", "expected attribute arguments in parentheses: #[error(...)]",
       "1:error"},
      {"enum E {\n  A(#[source] #[ source ] X),\n  #[error] B,\n}", "duplicate #[source] attribute", "2:#[ source ]"},
      {"enum E {\n  #[error()] A(#[source(x)] X),\n}",
       "unexpected end of input, expected string literal or `transparent`", "2:)"},
      {"struct S {\n  a: u8,\n  #[from] #[ from ] b: E,\n}", "duplicate #[from] attribute", "3:#[ from ]"},
  };
  for (const Case& c : cases) {
    ParsedItem p(c.item);
    Result<Input> in = input_from_syntax(p.item, test::texts());
    ASSERT_FALSE(in.ok()) << c.item;
    EXPECT_EQ(in.error().message, c.message) << c.item;
    EXPECT_EQ(p.source.text(in.error().start, in.error().end), c.at) << c.item;
  }
}

}  // namespace
}  // namespace faultry
