// The token layer: builder templates, printer keys, the bridge codec, the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry.hpp"
#include "syntax/cursor.hpp"
#include "syntax/names.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

TEST(Quote, TemplatesReadLikeTheirTokens) {
  struct Case {
    StaticText tmpl;
    const char* printed;
    // An operator counts once per character and a lifetime as two tokens, the quote and the name.
    // In the first case four `::` give 8, four path names 4 and `( x )` 3, which makes 15.
    size_t count;
  } cases[] = {
      {"::core::option::Option::Some ( x )"_t, ":: core :: option :: Option :: Some ( x )", 15},
      {"fn provide < '_request > ( & '_request self )"_t, "fn provide < '_request > ( & '_request self )", 12},
      {"# [ allow ( unused_qualifications ) ]"_t, "# [ allow ( unused_qualifications ) ]", 7},
      {"a => { } , b -> c"_t, "a => { } , b -> c", 10},
      {"::core::compile_error ! { \"m\" }"_t, ":: core :: compile_error ! { \"m\" }", 10},
  };
  for (const Case& c : cases) {
    TokenStream ts;
    // The span 7 is arbitrary. It only has to differ from a default, so that a token that missed
    // the span given to `quote` is noticed.
    quote(ts, 7, c.tmpl);
    EXPECT_EQ(print_tokens(ts), c.printed);
    EXPECT_EQ(ts.size(), c.count) << c.tmpl;
    for (const Token& t : ts.toks) EXPECT_EQ(t.span, 7u) << c.tmpl;
  }
  TokenStream ts;
  // An operator at the very end of a template: `-` is joint with `>`, but `>` has nothing after it
  // to join.
  quote(ts, 1, "->"_t);
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_TRUE(ts.toks[0].joint);
  EXPECT_FALSE(ts.toks[1].joint);
}

TEST(Quote, PlaceholdersKeepTheirSpans) {
  TokenStream value = ident_stream("x"_t, 42);
  TokenStream ts;
  // The result is `Some`, `(`, `x`, `)`, `,`, `x`, so the spliced tokens are at 2 and 5. They keep
  // span 42, while the template's own tokens take the call site.
  quote(ts, kCallSite, "Some ( $0 ) , $1"_t, {&value, &value});
  ASSERT_EQ(ts.size(), 6u);
  EXPECT_EQ(ts.toks[2].span, 42u);
  EXPECT_EQ(ts.toks[1].span, kCallSite);
  EXPECT_EQ(ts.toks[5].span, 42u);
  EXPECT_EQ(print_tokens(ts), "Some ( x ) , x");
}

// The tokens of a stream, a `^` after each one that resolves at the call site.
std::string resolution_marks(const TokenStream& ts) {
  std::string out;
  for (const Token& t : ts.toks) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokKind::Ident: case TokKind::Literal: out += t.text(); break;
      case TokKind::Punct: out += t.ch; break;
      // The characters must stand in the order of Delim's values, here and in the closing string
      // below.
      case TokKind::Open: out += "({[ "[static_cast<int>(t.delim)]; break;
      case TokKind::Close: out += ")}] "[static_cast<int>(t.delim)]; break;
    }
    // Both parts are needed: a token may also resolve at some other span, and that gets no mark.
    if (t.resolved_elsewhere && t.resolved_at == kCallSite) out += '^';
  }
  return out;
}

// At a user's span, a template's paths and its `self` resolve at the call site
// (the derive's edition, hygiene and stability); its other tokens, and every
// spliced token, keep the user's context.
TEST(Quote, PathsAndSelfAtAUserSpanResolveAtTheCallSite) {
  // Its text is `self`, yet it must stay unmarked, because what counts is that it was spliced and
  // not what it says.
  TokenStream self = ident_stream("self"_t, 9);  // a user's token
  TokenStream path = ident_stream("a"_t, 9);
  push_op(path, "::", 9);
  push_ident(path, "b"_t, 9);
  struct Case {
    StaticText tmpl;
    const char* marks;
  };
  // A name is marked when it touches a `::` written in the template, so `as_dyn_error` after a dot
  // is not. In `$1 :: x` the spliced `a :: b` stays plain although a marked `::` follows it. Two
  // colons written apart, as in the last case, make no path.
  const Case cases[] = {
      {"self . $0 . as_dyn_error ( )"_t, "self^ . self . as_dyn_error ( )"},
      {"if let ::core::option::Option::Some ( x ) = & self . $0 { x . f ( ) ; }"_t,
       "if let :^ :^ core^ :^ :^ option^ :^ :^ Option^ :^ :^ Some^ ( x ) = & self^ . self { x . f ( ) ; }"},
      {"std::error::Error::source ( $1 )"_t, "std^ :^ :^ error^ :^ :^ Error^ :^ :^ source^ ( a : : b )"},
      {"$1 :: x"_t, "a : : b :^ :^ x^"},
      {"x :: < T > :: y"_t, "x^ :^ :^ < T > :^ :^ y^"},
      {"a : b , c : : d"_t, "a : b , c : : d"},
  };
  for (const Case& c : cases) {
    TokenStream ts;
    quote(ts, 5, c.tmpl, {&self, &path});
    EXPECT_EQ(resolution_marks(ts), c.marks) << c.tmpl;
    TokenStream at_call_site;
    quote(at_call_site, kCallSite, c.tmpl, {&self, &path});
    // When the template's own span is the call site already, there is nothing to redirect and no
    // mark may appear.
    EXPECT_EQ(resolution_marks(at_call_site).find('^'), std::string::npos) << c.tmpl;
  }

  // The codec carries the resolution.
  TokenStream ts;
  quote(ts, 5, "self . $0"_t, {&self});
  // The spliced token now has span 9 but resolves at 3. The checks below need both numbers back,
  // so neither may be derived from the other.
  ts.toks[2].resolved_elsewhere = true;  // e.g. a format argument naming a field
  ts.toks[2].resolved_at = 3;
  std::vector<uint8_t> bytes;
  encode_tokens(ts, bytes);
  TokenStream back;
  ASSERT_TRUE(decode_tokens(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.size(), ts.size());
  EXPECT_TRUE(back.toks[0].resolved_elsewhere);
  EXPECT_EQ(back.toks[0].resolved_at, kCallSite);
  EXPECT_FALSE(back.toks[1].resolved_elsewhere);
  EXPECT_TRUE(back.toks[2].resolved_elsewhere);
  EXPECT_EQ(back.toks[2].resolved_at, 3u);
  EXPECT_EQ(back.toks[2].span, 9u);
}

TEST(Printer, KeysIgnoreSpacing) {
  TokenStream a, b;
  quote(a, 0, "Vec < Vec < T >> "_t);
  quote(b, 0, "Vec < Vec < T > >"_t);
  // `>>` and `> >` are the same two characters and differ just in whether the first is joint. The
  // printed form shows that, the key must not, so that types spelled either way compare equal.
  EXPECT_NE(print_tokens(a), print_tokens(b));
  EXPECT_EQ(key_text(a), key_text(b));
  TokenStream lt;
  quote(lt, 0, "& 'a str"_t);
  // A lifetime's quote stays attached to its name in the key as well.
  EXPECT_EQ(key_text(lt), "& 'a str");
}

TEST(Literals, StringTextEscapes) {
  // Quote, backslash and newline are escaped, but braces pass through unchanged.
  EXPECT_EQ(string_literal_text("a\"b\\c\n{x}"), "\"a\\\"b\\\\c\\n{x}\"");
  EXPECT_EQ(string_literal_text(Str("\x01", 1)), "\"\\x01\"");
  EXPECT_EQ(unsuffixed_int_text(0), "0");
  EXPECT_EQ(unsuffixed_int_text(4294967295u), "4294967295");
}

TEST(Codec, RoundTripsEveryKind) {
  TokenStream ts;
  push_ident(ts, "type"_t, 1, true);
  push_op(ts, "::", 2);
  push_literal(ts, "r#\"x\"#"_t, 3);
  // The opening token carries two different spans, so a codec that kept one of them for both would
  // fail the `open_span` check. It needs its closing partner below, as the decoder refuses an open
  // group.
  ts.push(test::group_token(TokKind::Open, Delim::Bracket, 4, 5));
  push_lifetime(ts, "a"_t, 6);
  ts.push(test::group_token(TokKind::Close, Delim::Bracket, 8));
  push_group(ts, Delim::None, 9, ident_stream("T"_t, 10));
  quote(ts, 11, "known"_t);

  std::vector<uint8_t> bytes;
  encode_tokens(ts, bytes);
  TokenStream back;
  ASSERT_TRUE(decode_tokens(bytes.data(), bytes.size(), back));
  // The loop indexes both streams by the same `i`, so a size mismatch has to end the test here.
  ASSERT_EQ(back.size(), ts.size());
  for (size_t i = 0; i < ts.size(); ++i) {
    const Token& x = ts.toks[i];
    const Token& y = back.toks[i];
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.text(), y.text());
    EXPECT_EQ(x.raw, y.raw);
    EXPECT_EQ(x.known_ident, y.known_ident);
    EXPECT_EQ(x.ch, y.ch);
    EXPECT_EQ(x.joint, y.joint);
    EXPECT_EQ(x.span, y.span);
    if (x.kind == TokKind::Open) {
      EXPECT_EQ(x.open_span, y.open_span);
    }
  }
}

// Only the engine knows where a name came from: a template's words are flagged
// as identifiers the bridge makes unchecked, names made from other text are not,
// and new text drops the flag.
TEST(Codec, KnownIdentifiers) {
  TokenStream ts;
  const TokenStream name = ident_stream("name"_t, 2);
  // `fn`, `name`, `(`, `)`, `{`, `0`, `}`: seven tokens, with the literal at 5.
  quote(ts, 1, "fn $0 ( ) { 0 }"_t, {&name});
  ASSERT_EQ(ts.size(), 7u);
  EXPECT_TRUE(ts.toks[0].known_ident);   // fn
  EXPECT_FALSE(ts.toks[1].known_ident);  // spliced, made by ident_token
  EXPECT_FALSE(ts.toks[5].known_ident);  // a literal
  // A copy is changed, so the stream keeps its flagged token.
  Token t = ts.toks[0];
  t.set_text("other"_t);
  EXPECT_FALSE(t.known_ident);
  const uint8_t flagged[] = {0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 'x'};
  TokenStream back;
  ASSERT_TRUE(decode_tokens(flagged, sizeof flagged, back));
  EXPECT_TRUE(back.toks[0].known_ident);
  // This differs from the bytes above in one place, 8 instead of 4. The decoder must refuse a flag
  // it does not know rather than ignore it.
  const uint8_t unknown_flag[] = {0, 8, 0, 0, 0, 0, 1, 0, 0, 0, 'x'};
  EXPECT_FALSE(decode_tokens(unknown_flag, sizeof unknown_flag, back));
}

TEST(Codec, RejectsMalformedBytes) {
  std::vector<std::vector<uint8_t>> bad = {
      {9},                                  // unknown tag
      {4},                                  // close without open
      {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // open never closed
      {0, 0, 1, 0, 0, 0, 200, 0, 0, 0, 'a'},       // length past the end
      {1, ' ', 0, 0, 0, 0, 0},               // not a punctuation character
      {2, 0, 0},                            // truncated
  };
  for (const auto& b : bad) {
    TokenStream out;
    EXPECT_FALSE(decode_tokens(b.data(), b.size(), out));
  }
  // A failed call returns nonzero and leaves the buffer empty, and `faultry_free` must accept it
  // in that state.
  faultry_buffer buf{nullptr, 0};
  uint8_t junk[] = {7, 7, 7};
  EXPECT_NE(faultry_expand(junk, sizeof junk, 0, &buf), 0);
  EXPECT_EQ(buf.ptr, nullptr);
  faultry_free(&buf);
}

TEST(Cursor, LooksThroughInvisibleGroups) {
  // a « b ( c ) » d
  TokenStream ts;
  push_ident(ts, "a"_t, 1);
  push_open(ts, Delim::None, 2);
  push_ident(ts, "b"_t, 3);
  TokenStream c = ident_stream("c"_t, 5);
  push_group(ts, Delim::Paren, 4, c);
  push_close(ts, Delim::None, 2);
  push_ident(ts, "d"_t, 6);
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(ts));
  // 99 is the span the cursor reports once it has run out of tokens.
  Cursor cur(&buf, 99);
  EXPECT_TRUE(cur.is_ident("a"));
  // The offset counts token trees and skips the invisible markers: `a` is 0, `b` 1, the whole `( c
  // )` 2 and `d` 3.
  EXPECT_TRUE(cur.is_ident("b", 1));
  EXPECT_TRUE(cur.is_group(Delim::Paren, 2));
  EXPECT_TRUE(cur.is_ident("d", 3));
  cur.bump();
  EXPECT_TRUE(cur.raw_at_none_group());
  // Walking on with a copy leaves `cur` at the invisible group. Two bumps pass `b` and `( c )` and
  // step out of the group to `d` without an explicit exit.
  Cursor copy = cur;
  copy.bump();
  copy.bump();
  EXPECT_TRUE(copy.is_ident("d"));
  // Entering returns a cursor for the inside and moves `cur` itself past the whole group.
  Cursor inner = cur.enter_none_group();
  EXPECT_TRUE(inner.is_ident("b"));
  EXPECT_TRUE(cur.is_ident("d"));
  cur.bump();
  EXPECT_TRUE(cur.eof());
  EXPECT_EQ(cur.span(), 99u);
}

TEST(Cursor, GroupsEndAtTheirCloseDelimiter) {
  TokenStream ts;
  ts.push(test::group_token(TokKind::Open, Delim::Paren, 10, 11));
  ts.push(test::group_token(TokKind::Close, Delim::Paren, 12));
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(ts));
  Cursor cur(&buf);
  // At a group the cursor reports the opening delimiter's span, 11, not the other span of the same
  // token, 10.
  EXPECT_EQ(cur.span(), 11u);
  Cursor inner = cur.enter_group();
  EXPECT_TRUE(inner.eof());
  // Running out of tokens inside a group is reported at its closing delimiter. This is how an
  // empty `#[error()]` gets its error placed on `)`.
  EXPECT_EQ(inner.error("unexpected end of input").start, 12u);
  EXPECT_EQ(buf.first_span({0, 2}), 11u);
  EXPECT_EQ(buf.last_span({0, 2}), 12u);
}

TEST(Ranges, CutInvisibleMarkersAreDropped) {
  TokenStream ts;
  push_open(ts, Delim::None, 1);
  push_ident(ts, "x"_t, 2);
  push_close(ts, Delim::None, 1);
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(ts));
  // The range is half-open, so {0, 2} holds the opening marker and `x` but not the closing marker.
  // Keeping the lone marker would leave an unbalanced stream; {0, 3} has both and keeps all three
  // tokens.
  TokenStream part = range_stream(buf, {0, 2});
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part.toks[0].text(), "x");
  EXPECT_EQ(range_stream(buf, {0, 3}).size(), 3u);
}

TEST(NameSet, KeepsOrderAndFindsAfterGrowth) {
  NameSet set;
  EXPECT_EQ(set.find("a"), NameSet::kAbsent);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(set.insert(from_std("n" + std::to_string(i))));
  uint32_t at = 0;
  // A duplicate is refused, and its existing index is written through the pointer. `at` starts at
  // 0 so that 17 must come from the call.
  EXPECT_FALSE(set.insert("n17", &at));
  EXPECT_EQ(at, 17u);
  EXPECT_EQ(set.find("n999"), 999u);
  EXPECT_EQ(set[3], "n3");
  EXPECT_FALSE(set.contains("n1000"));
  EXPECT_TRUE(set.insert(""));  // the empty name is a name like any other
  // Indices follow insertion order from 0, so the name after the first thousand gets 1000. The
  // refused duplicate and the failed lookups used up none.
  EXPECT_EQ(set.find(""), 1000u);
}

}  // namespace
}  // namespace faultry
