// The expression skipper: where it stops on the expressions it knows, and that it
// fails, never hangs, on everything else.
#include "format/scan_expr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/lex.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// The result of one scan: rest is filled only when ok is true, message and column only when it is
// false, so a test looks at ok first.
struct Scanned {
  bool ok = false;
  std::string rest;     // the tokens left after the expression
  std::string message;  // the error, when it failed
  uint32_t column = 0;  // where the error points (1-based), 0 at the end
};

// The cursor starts at the first token of buf, and whatever scan_expr leaves between the cursor
// and its end is printed as rest. Pass null spans for tokens that were built by hand; a failure
// then reports column 0.
Scanned scan_buffer(const TokenBuffer& buf, const std::vector<LineSpan>* spans) {
  Cursor c(&buf);
  Status st = scan_expr(c);
  Scanned out;
  out.ok = st.ok();
  if (out.ok) {
    out.rest = to_std(print_tokens(buf, TokRange{c.pos(), c.end()}));
  } else {
    out.message = to_std(st.error().message);
    // The error's start indexes the span table. A start past the table has no column to look up,
    // so column keeps its 0, which is how the failure table below writes an error at the end of
    // input.
    if (spans != nullptr && st.error().start < spans->size()) out.column = (*spans)[st.error().start].column;
  }
  return out;
}

// The spans have to come from the same text as the buffer, or the columns would mean nothing.
// Scanned holds its own strings, so it can outlive t.
Scanned scan(const std::string& source) {
  test::LexedText t(source);
  return scan_buffer(t.buf, &t.lexed.spans);
}

// Only a comma that belongs to no part of the expression may stop the scan. In `|a, b| a + b, c`
// the first comma separates closure parameters and is passed over; the second one ends the
// argument, so rest is `, c`.
TEST(ScanExpr, StopsBeforeTheCommaThatEndsTheArgument) {
  struct Case {
    const char* source;
    // Written with print_tokens' spacing, not the source's; an empty string means that the scan
    // took every token.
    const char* rest;
  } cases[] = {
      {"a + b , rest", ", rest"},
      {"|a, b| a + b", ""},
      {"|a, b| a + b, c", ", c"},
      {"|| 1, c", ", c"},
      {"move |x| -> u8 { x }, c", ", c"},
      {"f::<A, B>(x)", ""},
      {"f::<A, B = C>(), d", ", d"},
      {"<T as Tr<u8>>::f(x), d", ", d"},
      {"<Vec<u8>>::new(), d", ", d"},
      {"::std::mem::take(&mut v), d", ", d"},
      {"Vec::<Vec<u8>>::new(), d", ", d"},
      {"f::<fn() -> u8>(), d", ", d"},
      {"if c { x } else if d { y } else { z }", ""},
      {"if c { x } else if d { y } else { z }, w", ", w"},
      {"match x { _ => 1 }, y", ", y"},
      {"while a < b { }, y", ", y"},
      {"for i in 0..n { }, y", ", y"},
      {"for (i, x) in v.iter().enumerate() { }, y", ", y"},
      {"S { a: 1 }, y", ", y"},
      {"if S { a: 1 }", ""},
      {"if let Some(x) = y { x } else { 0 }, z", ", z"},
      {"a == b, c", ", c"},
      {"a = b, c", ", c"},
      {"x += 1", ""},
      {"a << 2 >= b && !c", ""},
      {"-1", ""},
      {"!flag", ""},
      {"*p", ""},
      {"&mut v", ""},
      {"&raw const p", ""},
      {"&raw mut p, q", ", q"},
      {"&raw", ""},
      {"&raw, q", ", q"},
      {"x as T", ""},
      {"x as u8 + 1, y", ", y"},
      {"x as Box<dyn A + B>, y", ", y"},
      {"x as u8 as i32 > y as u8, z", ", z"},
      {"x as u8 == y, z", ", z"},
      {"<<T as A>::B as C<D>>::f(), z", ", z"},
      {"<Vec<Vec<u8>>>::new(), z", ", z"},
      {"if x as u8 { 1 } else { 2 }, z", ", z"},
      {"x?", ""},
      {"a.b::<T>(c).await", ""},
      {"t.0", ""},
      {"t.0.1, u", ", u"},
      {"..", ""},
      {".., u", ", u"},
      {"a..", ""},
      {"a.., u", ", u"},
      {"a..=b", ""},
      {"a..b.len()", ""},
      {"'l: loop { }", ""},
      {"break 'l", ""},
      {"break 'l x, y", ", y"},
      {"break", ""},
      {"break, y", ", y"},
      {"continue 'l", ""},
      {"return", ""},
      {"return x + 1, y", ", y"},
      {"return &x, y", ", y"},
      {"return <T>::f(), y", ", y"},
      {"return 'l: loop {}, y", ", y"},
      {"break .., y", ", y"},
      {"break -= 1, y", ", y"},
      {"#[attr] x", ""},
      {"async move { }", ""},
      {"async |x| x, y", ", y"},
      {"async + try.async(await), y", ", y"},  // 2015 names
      {"dyn::f(async).await, y", ", y"},
      {"const { 1 }", ""},
      {"unsafe { f() }.len(), y", ", y"},
      {"m!(x)", ""},
      {"m![a, b], y", ", y"},
      {"a != b", ""},
      {"self.0.len(), y", ", y"},
      {"Self::X, y", ", y"},
      {"crate::f(), y", ", y"},
      {"super::f(), y", ", y"},
      {"r#type + r#match.r#fn(), y", ", y"},
      {"_, y", ", y"},
      {"true && false", ""},
      {"\"text\".len() * 2", ""},
      {"[1, 2][0], y", ", y"},
      {"(a, b).0, y", ", y"},
      {"for<'a> |x: &'a u8| x, y", ", y"},
      {"static move || 1, y", ", y"},
      {"let x = 1", ""},
      {"yield 1, y", ", y"},
  };
  for (const Case& c : cases) {
    Scanned s = scan(c.source);
    EXPECT_TRUE(s.ok) << c.source << ": " << s.message;
    EXPECT_EQ(s.rest, c.rest) << c.source;
  }
}

// Each row fixes the message and the place together. In `x y` the operand x is complete and y
// neither continues it nor is a comma, so the error points at y, column 3. In `if x` the block is
// missing and the tokens have run out, so the column is 0.
TEST(ScanExpr, FailsOnWhatItDoesNotKnow) {
  struct Case {
    const char* source;
    const char* message;
    uint32_t column;  // 0: at the end of the tokens
  } cases[] = {
      {"if x", "unsupported expression", 0},
      {"match x", "unsupported expression", 0},
      {"x y", "unsupported expression", 3},
      {"a + b c", "unsupported expression", 7},
      {"a.b::c()", "expected `<`", 4},
      {"f::<A", "expected `>`", 0},
      {"x as", "unexpected end of input, expected type", 0},
      {"<T as Tr> f", "expected `::`", 11},
      {"+ x", "expected identifier", 1},
      {"a.match", "unsupported expression", 3},
      {"loop x", "unsupported expression", 6},
      {"", "expected identifier", 0},
  };
  for (const Case& c : cases) {
    Scanned s = scan(c.source);
    // A row that wrongly succeeds prints what was left over, which shows how far the scan went.
    EXPECT_FALSE(s.ok) << c.source << " left " << s.rest;
    EXPECT_EQ(s.message, c.message) << c.source;
    EXPECT_EQ(s.column, c.column) << c.source;
  }
}

// A macro-substituted `$e:expr` arrives as an invisible group: one operand.
TEST(ScanExpr, TakesAnInvisibleGroupAsOneOperand) {
  // The lexer reads source text, which has no way to write an invisible group, so the stream is
  // put together by hand: a group holding `a , b`, followed by `. len ( ) , c`. The comma inside
  // the group must not end the argument, and the method call after it must still be taken as part
  // of the operand.
  TokenStream ts;
  TokenStream inner;
  quote(inner, 1, "a , b"_t);
  push_group(ts, Delim::None, 2, inner);
  quote(ts, 3, ". len ( ) , c"_t);
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(ts));
  // Hand-built tokens have no span table, hence the null.
  Scanned s = scan_buffer(buf, nullptr);
  EXPECT_TRUE(s.ok) << s.message;
  EXPECT_EQ(s.rest, ", c");
}

// Whatever the tokens, the scan ends, and on success it stands on a `,` or at the
// end. The alphabet mixes the words and punctuation the tables test for.
TEST(ScanExpr, AlwaysEndsOnArbitraryTokens) {
  const char* const alphabet[] = {
      "if", "else", "match", "while", "for", "in", "let", "loop", "break", "continue", "return", "async",
      "move", "const", "static", "unsafe", "raw", "mut", "as", "x", "_", "1", "'a", "{ }", "( )", "[ ]",
      "|", "||", "&", "*", "-", "!", "!=", "..", "..=", ".", "?", "=", "==", "<", ">", "::", ",", "#", "->",
  };
  const size_t n = sizeof(alphabet) / sizeof(alphabet[0]);
  // A fixed seed makes each run produce the same sources, so a failure can be repeated.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int round = 0; round < 3000; ++round) {
    std::string source;
    // Between 1 and 12 pieces, taken from the state that the round before left behind.
    int len = static_cast<int>(state % 12) + 1;
    for (int i = 0; i < len; ++i) {
      // A linear congruential step; the unsigned product wraps modulo 2^64 by design. The index
      // comes from the upper 31 bits because the low bits of such a generator repeat after short
      // periods.
      state = state * 6364136223846793005u + 1442695040888963407u;
      source += alphabet[(state >> 33) % n];
      // The space keeps neighbouring pieces apart: `=` followed by `=` stays two tokens instead of
      // becoming `==`.
      source += ' ';
    }
    Lexed lexed = lex(source);
    if (lexed.error) continue;
    TokenBuffer buf;
    ASSERT_TRUE(buf.assign(lexed.tokens));
    Cursor c(&buf);
    // An error is an acceptable outcome here, so only a success is checked further. A scan that
    // never ended would show as a test that does not finish.
    if (scan_expr(c).ok()) {
      EXPECT_TRUE(c.eof() || c.is_punct(',')) << source;
    }
  }
}

// Nothing here measures time: a scan that went back over the chain at each link would show as a
// very slow run, and one that recursed for each link would go 10000 calls deep.
TEST(ScanExpr, LongChainsStayLinear) {
  for (const char* piece : {"if a { b } else ", "x as u8 - ", "<T as U>::f() + "}) {
    std::string source;
    for (int i = 0; i < 10000; ++i) source += piece;
    // The same tail completes all three chains: `{ c }` is the last else block of the first and
    // the final operand of the other two. The comma after it is where each scan has to stop.
    source += "{ c }, d";
    Scanned s = scan(source);
    EXPECT_TRUE(s.ok) << piece << s.message;
    EXPECT_EQ(s.rest, ", d");
  }
}

}  // namespace
}  // namespace faultry
