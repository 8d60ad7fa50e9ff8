// The engine runs inside the compiler: whatever it is given, it must return.
// Deterministic random and mutated inputs for the decoder, the lexer and the
// whole pipeline, and inputs nested far deeper than any real item, checked for
// the invariants the bridge relies on. Cheap enough for every ctest run; the
// libFuzzer targets in fuzz/ explore the same entry points without a budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#endif

#include "entry.hpp"
#include "lex.hpp"
#include "syntax/item.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace {

using faultry::Delim;
using faultry::kCallSite;
using faultry::SpanId;
using faultry::Text;
using faultry::TextArena;
using faultry::Token;
using faultry::TokenBuffer;
using faultry::TokenStream;
using faultry::TokKind;
using faultry::test::group_token;
using faultry::test::lex_tokens;

// Derive inputs that reach every stage of the pipeline.
const char* const kSamples[] = {
    "#[error(\"read {path}: {source}\")] pub struct ReadError { path: String, #[source] source: std::io::Error }",
    "#[derive(Debug)] enum E<T: Clone> where T: Send {\n"
    "  #[error(\"a {0}\")] A(#[from] std::io::Error),\n"
    "  #[error(transparent)] B(Box<dyn std::error::Error + Send + 'static>),\n"
    "  #[error(\"{x:?} {} {}\", .y, .x.len() + 1)] C { x: T, y: u8, backtrace: std::backtrace::Backtrace },\n"
    "}",
    "#[error(transparent)] union U { a: u8 }",
    "/// Docs.\n#[error(\"{0}\")] pub struct W<'a, T: 'a + ?Sized, const N: usize = 3>(&'a T) where T: core::fmt::Display;",
    "#[error(\"{}\", match .0 { Some(x) => x, None => 0 })] struct M(Option<u8>, #[backtrace] Option<Backtrace>);",
    "#[error(fmt = my_fmt)] enum F { #[error(\"{r#type}\")] X { r#type: u8 } }",
};

const char* const kWords[] = {"struct", "enum",  "union", "pub", "error", "from", "source", "backtrace",
                              "transparent", "fmt", "where", "for", "dyn", "impl", "Self", "self", "crate",
                              "Error", "Option", "Box", "T", "a", "_", "0"};
const char kPuncts[] = "#!:,;<>=&'.+?-*@$|";
const char* const kLiterals[] = {"\"x {}\"", "\"{0} {a:?} {b:>8}\"", "\"{\"", "\"}\"", "\"{:#?}\"", "0",
                                 "1.5", "'c'", "r#\"x{}\"#", "b\"x\"", "7u8", "\"\\u{7f}\""};

// The texts of the tables above, which live as long as the program.
Text table_text(const char* s) { return Text::borrow(s, std::strlen(s)); }

Token ident(const char* text) {
  Token t;
  t.kind = TokKind::Ident;
  t.set_text(table_text(text));
  t.raw = t.text() == "type";
  return t;
}
Token punct(char c, bool joint = false) {
  Token t;
  t.kind = TokKind::Punct;
  t.ch = c;
  t.joint = joint;
  return t;
}
Token literal(const char* text) {
  Token t;
  t.kind = TokKind::Literal;
  t.set_text(table_text(text));
  return t;
}

template <size_t N, typename T>
const T& pick(std::mt19937& rng, const T (&table)[N]) {
  return table[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

Token random_token(std::mt19937& rng) {
  switch (rng() % 3) {
    case 0: return ident(pick(rng, kWords));
    case 1: return punct(kPuncts[rng() % (sizeof kPuncts - 1)], rng() % 2 == 0);
    default: return literal(pick(rng, kLiterals));
  }
}

// Drops unmatched closing delimiters and closes what is left open, so that the
// stream is one the host could have sent.
TokenStream balance(std::vector<Token> toks) {
  TokenStream out;
  std::vector<Delim> open;
  for (Token& t : toks) {
    if (t.kind == TokKind::Close) {
      if (open.empty() || open.back() != t.delim) continue;
      open.pop_back();
    } else if (t.kind == TokKind::Open) {
      open.push_back(t.delim);
    }
    out.push(std::move(t));
  }
  while (!open.empty()) {
    out.push(group_token(TokKind::Close, open.back()));
    open.pop_back();
  }
  return out;
}

// Span ids: token i carries id i (kCallSite now and then), so an output span
// that is neither an input id nor the call site is caught.
void number_spans(TokenStream& ts, std::mt19937& rng) {
  for (uint32_t i = 0; i < ts.size(); ++i) {
    Token& t = ts.toks[i];
    t.span = rng() % 16 == 0 ? kCallSite : i;
    t.open_span = i;
  }
}

TokenStream mutate(const TokenStream& base, std::mt19937& rng) {
  std::vector<Token> toks(base.toks.begin(), base.toks.end());
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits && !toks.empty(); ++e) {
    const size_t at = rng() % toks.size();
    // Like for like keeps the item's shape, so that later stages are reached.
    if (rng() % 2 && toks[at].kind == TokKind::Ident) {
      toks[at] = ident(pick(rng, kWords));
      continue;
    }
    if (rng() % 2 && toks[at].kind == TokKind::Literal) {
      toks[at] = literal(pick(rng, kLiterals));
      continue;
    }
    switch (rng() % 6) {
      case 0: toks.erase(toks.begin() + static_cast<std::ptrdiff_t>(at)); break;
      case 1: toks.insert(toks.begin() + static_cast<std::ptrdiff_t>(at), random_token(rng)); break;
      case 2: toks[at] = random_token(rng); break;
      case 3: toks.insert(toks.begin() + static_cast<std::ptrdiff_t>(at), toks[rng() % toks.size()]); break;
      case 4: std::swap(toks[at], toks[rng() % toks.size()]); break;
      default:
        toks.insert(toks.begin() + static_cast<std::ptrdiff_t>(at),
                    group_token(rng() % 2 ? TokKind::Open : TokKind::Close, static_cast<Delim>(rng() % 4)));
    }
  }
  return balance(std::move(toks));
}

TokenStream random_stream(std::mt19937& rng) {
  std::vector<Token> toks;
  if (rng() % 2) {  // most real inputs start with an attribute and a keyword
    const TokenStream start = lex_tokens("#[error(\"{0}\")] struct S");
    toks.assign(start.toks.begin(), start.toks.end());
  }
  size_t depth = 0;
  const size_t n = rng() % 48;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng() % 10;
    if (r == 0 && depth < 6) {
      toks.push_back(group_token(TokKind::Open, static_cast<Delim>(rng() % 4)));
      ++depth;
    } else if (r == 1 && depth > 0) {
      toks.push_back(group_token(TokKind::Close, Delim::None));  // fixed up by balance()
      --depth;
    } else {
      toks.push_back(random_token(rng));
    }
  }
  // balance() keeps a Close only when it matches; give each its opener's delimiter.
  std::vector<Delim> open;
  for (Token& t : toks) {
    if (t.kind == TokKind::Open) open.push_back(t.delim);
    if (t.kind == TokKind::Close && !open.empty()) {
      t.delim = open.back();
      open.pop_back();
    }
  }
  return balance(std::move(toks));
}

// What the bridge needs from every expansion: balanced groups, spans that the
// host knows, and bytes that decode to the same tokens.
void check_expansion(const TokenStream& input, bool provide, size_t span_count) {
  faultry::ExpandOptions options;
  options.provide = provide;
  TextArena texts;
  const TokenStream out = faultry::expand_tokens(input, options, texts);
  TokenBuffer buf;
  ASSERT_TRUE(buf.assign(out)) << faultry::print_tokens(input);
  for (const Token& t : out.toks) {
    ASSERT_TRUE(t.span == kCallSite || t.span < span_count) << faultry::print_tokens(input);
  }
  std::vector<uint8_t> bytes;
  faultry::encode_tokens(out, bytes);
  TokenStream again;
  ASSERT_TRUE(faultry::decode_tokens(bytes.data(), bytes.size(), again));
  ASSERT_EQ(faultry::print_tokens(again), faultry::print_tokens(out));
}

TEST(Robust, RandomTokenStreams) {
  std::mt19937 rng(20240601);
  for (int i = 0; i < 2000; ++i) {
    TokenStream ts = random_stream(rng);
    number_spans(ts, rng);
    check_expansion(ts, i % 2 == 0, ts.size());
    if (HasFatalFailure()) return;
  }
}

TEST(Robust, MutatedItems) {
  std::mt19937 rng(7);
  std::vector<TokenStream> samples;
  for (const char* s : kSamples) samples.push_back(lex_tokens(s));
  for (int i = 0; i < 3000; ++i) {
    TokenStream ts = mutate(samples[static_cast<size_t>(i) % samples.size()], rng);
    number_spans(ts, rng);
    check_expansion(ts, i % 3 != 0, ts.size());
    if (HasFatalFailure()) return;
  }
}

TEST(Robust, DecoderAcceptsOnlyWhatItCanEncode) {
  std::mt19937 rng(99);
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* s : kSamples) {
    std::vector<uint8_t> bytes;
    faultry::encode_tokens(lex_tokens(s), bytes);
    seeds.push_back(std::move(bytes));
  }
  for (int i = 0; i < 4000; ++i) {
    std::vector<uint8_t> bytes;
    if (i % 4 == 0) {
      bytes.resize(rng() % 64);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % 6 == 0 ? rng() % 5 : rng());
    } else {
      bytes = seeds[static_cast<size_t>(i) % seeds.size()];
      for (int e = 0, n = 1 + static_cast<int>(rng() % 3); e < n && !bytes.empty(); ++e) {
        const size_t at = rng() % bytes.size();
        switch (rng() % 3) {
          case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
          case 1: bytes.resize(at); break;
          default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng()));
        }
      }
    }
    TokenStream decoded;
    if (!faultry::decode_tokens(bytes.data(), bytes.size(), decoded)) continue;
    TokenBuffer buf;
    ASSERT_TRUE(buf.assign(decoded)) << "the decoder let unbalanced groups through";
    std::vector<uint8_t> re;
    faultry::encode_tokens(decoded, re);
    TokenStream again;
    ASSERT_TRUE(faultry::decode_tokens(re.data(), re.size(), again));
    ASSERT_EQ(faultry::print_tokens(again), faultry::print_tokens(decoded));

    // The C entry on the same bytes returns, and frees what it hands out.
    faultry_buffer out{nullptr, 0};
    faultry_expand(bytes.data(), bytes.size(), FAULTRY_FLAG_PROVIDE, &out);
    faultry_free(&out);
  }
}

TEST(Robust, LexerOnMutatedSources) {
  std::mt19937 rng(3);
  const std::string alphabet = "\"'#/*!\\rbc{}()[]<>:;.,0x1e_a \n\t\xC3\xA9";
  for (int i = 0; i < 3000; ++i) {
    std::string s = kSamples[static_cast<size_t>(i) % (sizeof kSamples / sizeof *kSamples)];
    for (int e = 0, n = 1 + static_cast<int>(rng() % 4); e < n; ++e) {
      const size_t at = rng() % (s.size() + 1);
      if (rng() % 2 && at < s.size()) {
        s.erase(at, 1 + rng() % 3);
      } else {
        s.insert(at, 1, alphabet[rng() % alphabet.size()]);
      }
    }
    const faultry::Lexed l = faultry::lex(s);
    if (l.error) continue;
    TokenBuffer buf;
    ASSERT_TRUE(buf.assign(l.tokens));
    for (const Token& t : l.tokens.toks) ASSERT_LT(t.span, l.spans.size());
  }
}

// Deep nesting: every stage must bound its recursion (or not recurse at all).
TEST(Robust, DeepNesting) {
  constexpr size_t kDepth = 100000;
  auto nest = [](const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    for (size_t i = 0; i < kDepth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < kDepth; ++i) s += close;
    return s;
  };
  const std::string cases[] = {
      "#[error(\"x\")] struct S { a: " + nest("(", "u8", ")") + " }",
      "#[error(\"x\")] struct S { a: " + nest("Vec<", "u8", ">") + " }",
      "#[error(\"x\")] struct S { a: " + nest("&", "u8", "") + " }",
      "#[error(\"x\")] struct S { a: " + nest("[", "u8", "]") + " }",
      "#[error(\"x\")] struct S<T> where T: " + nest("Fn(", "", ")") + " { a: T }",
      "#[error(\"{}\", " + nest("(", ".a", ")") + ")] struct S { a: u8 }",
      "#[error(\"{}\", " + nest("{", "1", "}") + ")] struct S { a: u8 }",
      "#[error(\"{}\", " + nest("-", "1", "") + ")] struct S { a: u8 }",
      "#[error(\"{}\", 1" + nest(" + 1", "", "") + ")] struct S { a: u8 }",
      "enum E { #[error(\"x\")] A" + nest("(", "", ")") + " }",
      nest("#[a]", "#[error(\"x\")] struct S;", ""),
  };
  for (const std::string& source : cases) {
    const faultry::Lexed l = faultry::lex(source);
    ASSERT_FALSE(l.error) << source.substr(0, 60);
    check_expansion(l.tokens, true, l.spans.size());
  }
}

#if defined(__unix__)
#if defined(__SANITIZE_ADDRESS__)
#define FY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FY_TEST_ASAN 1
#endif
#endif

struct StackJob {
  const TokenStream* input;
  bool expanded;
};

void* expand_on_this_thread(void* arg) {
  StackJob* job = static_cast<StackJob*>(arg);
  faultry::TextArena texts;
  job->expanded = !faultry::expand_tokens(*job->input, faultry::ExpandOptions{}, texts).empty();
  return nullptr;
}

// Each shape here recurses to the nesting limit, on a thread with the 2 MiB of a
// default thread, the least a proc macro runs on. A crash here means the stack
// guard (syntax/stack.hpp) let the parser past what the thread has;
// tests/stack_test.cpp has every shape, with the stack each takes.
TEST(Robust, DeepestInputsFitTheSmallestStack) {
  size_t stack = size_t(2) << 20;
#ifdef FY_TEST_ASAN
  stack *= 3;  // AddressSanitizer's frames are about twice as large
#endif
  const uint32_t limit = faultry::syntax::kMaxNesting;
  auto nest = [](const std::string& open, const std::string& inner, const std::string& close, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < n; ++i) s += close;
    return s;
  };
  // Each shape at the depth given, which the entry lets through (groups) or the
  // parser stops at the limit (everything else).
  const std::string shapes[] = {
      "#[error(\"x\")] struct S<T> where T: " + nest("Fn(", "", ")", limit) + " { a: T }",
      "#[error(\"x\")] struct S { a: " + nest("(", "u8", ")", limit - 1) + " }",
      "#[error(\"x\")] struct S { a: " + nest("[", "u8", "; 1]", limit - 1) + " }",
      "#[error(\"x\")] struct S { a: " + nest("Box<dyn Fn(", "", ")>", limit - 1) + " }",
      "enum E { #[error(\"x\")] A" + nest("(", "", ")", limit - 1) + " }",
      "#[error(\"{}\", " + nest("(", ".a", ")", limit - 2) + ")] struct S { a: u8 }",
      "#[error(\"x\")] struct S<T: " + nest("Tr<dyn ", "X", ">", 4 * limit) + ">(T);",
      "#[error(\"x\")] struct S { a: " + nest("<", "T", ">::X", 4 * limit) + " }",
      "#[error(\"x\")] struct S { a: " + nest("Vec<", "u8", ">", 4 * limit) + " }",
      "#[error(\"x\")] struct S { a: " + nest("&", "u8", "", 4 * limit) + " }",
  };
  for (const std::string& source : shapes) {
    const faultry::Lexed l = faultry::lex(source);
    ASSERT_FALSE(l.error) << source.substr(0, 60);
    TokenBuffer buf;
    ASSERT_TRUE(buf.assign(l.tokens));
    EXPECT_LE(buf.max_depth, limit) << source.substr(0, 60);
    StackJob job{&l.tokens, false};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, expand_on_this_thread, &job), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.expanded) << source.substr(0, 60);
  }
}
#endif

}  // namespace
