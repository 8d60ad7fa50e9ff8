// The stack guard (syntax/stack.hpp) on the least stack a proc macro runs on.
// Every shape of nesting the item can hold, at depths around its counted limit
// and far past it, goes through the C entry point on a 2 MiB thread whose stack
// this test maps and paints, so that it sees how much of it the call took.
// Whatever the depth, the call returns the expansion or the one nesting error,
// at the level where nesting stopped, and takes no more than the budget and what
// the functions below the last check need.
//
// Without a sanitizer every shape reaches its counted limit well within the
// budget, so the outcome is exact: the expansion up to the limit, the error at
// the level past it. Under AddressSanitizer the frames are several times larger
// and the guard may stop a shape earlier: then at a shallower level, with the
// same message.
//
// CMakeLists.txt also builds this file against the engine compiled as cargo
// compiles it (faultry_stack_tests), so the frames measured are those users get.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "entry.hpp"
#include "lex.hpp"
#include "syntax/item.hpp"
#include "syntax/literal.hpp"
#include "syntax/stack.hpp"
#include "syntax/tokens.hpp"

namespace {

#if defined(__unix__)

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using faultry::Token;
using faultry::TokenStream;
using faultry::TokKind;

constexpr size_t kThreadStack = size_t{2} << 20;
// What the functions called below the last check (an error's message, a grown
// list) and the thread's own descriptor take beyond the budget: at most 13 KB
// measured (clang 14 with AddressSanitizer).
constexpr size_t kBeyondBudget = size_t{64} << 10;
constexpr uint8_t kPaint = 0xA5;

struct Expansion {
  int rc = -1;
  size_t peak = 0;  // bytes of the thread's stack that the call wrote
  std::vector<uint8_t> out;
};

struct Job {
  const std::vector<uint8_t>* in;
  Expansion* run;
  uintptr_t budget;  // the call's stack budget
};

void* expand_job(void* arg) {
  Job* job = static_cast<Job*>(arg);
  // Opened here, the C entry point's own mark is left alone.
  faultry::StackScope scope(job->budget);
  faultry_buffer out{};
  job->run->rc = faultry_expand(job->in->data(), job->in->size(), FAULTRY_FLAG_PROVIDE, &out);
  if (out.ptr) job->run->out.assign(out.ptr, out.ptr + out.len);
  faultry_free(&out);
  return nullptr;
}

// faultry_expand on a thread of kThreadStack bytes below a page that faults, so
// that an overflow ends the test program instead of writing past the stack. The
// stack is painted first: the lowest byte that changed is as deep as it went.
Expansion expand_on_small_stack(const std::vector<uint8_t>& in, uintptr_t budget = faultry::kStackBudget) {
  Expansion run;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, kThreadStack + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    ADD_FAILURE() << "mmap failed";
    return run;
  }
  uint8_t* low = static_cast<uint8_t*>(mapped);
  uint8_t* stack = low + page;
  std::memset(stack, kPaint, kThreadStack);
  EXPECT_EQ(mprotect(low, page, PROT_NONE), 0);
  pthread_attr_t attr;
  EXPECT_EQ(pthread_attr_init(&attr), 0);
  EXPECT_EQ(pthread_attr_setstack(&attr, stack, kThreadStack), 0);
  Job job{&in, &run, budget};
  pthread_t thread;
  if (pthread_create(&thread, &attr, expand_job, &job) == 0) {
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
  } else {
    ADD_FAILURE() << "pthread_create failed";
  }
  pthread_attr_destroy(&attr);
  size_t untouched = 0;
  while (untouched < kThreadStack && stack[untouched] == kPaint) ++untouched;
  run.peak = kThreadStack - untouched;
  munmap(mapped, kThreadStack + page);
  return run;
}

// What came out: the expansion (no compile error), or each compile error's
// message and the column where it starts.
struct Outcome {
  bool decoded = false;
  std::vector<std::string> messages;
  std::vector<uint32_t> columns;  // 0 where the span is not the input's
};

Outcome read_outcome(const Expansion& run, const faultry::Lexed& lexed) {
  Outcome o;
  TokenStream out;
  o.decoded = run.rc == 0 && faultry::decode_tokens(run.out.data(), run.out.size(), out);
  const auto& toks = out.toks;
  for (size_t i = 0; i + 3 < toks.size(); ++i) {
    if (toks[i].kind != TokKind::Ident || toks[i].text() != "compile_error") continue;
    std::string message;
    faultry::syntax::string_literal_value(toks[i + 3], message);
    o.messages.push_back(message);
    const uint32_t span = toks[i].span;
    o.columns.push_back(span < lexed.spans.size() ? lexed.spans[span].column : 0);
  }
  return o;
}

std::vector<uint8_t> encoded(const TokenStream& tokens) {
  std::vector<uint8_t> bytes;
  faultry::encode_tokens(tokens, bytes);
  return bytes;
}

bool is_nesting_error(const std::string& message) {
  return message.rfind("nesting too deep", 0) == 0 || message == "format arguments nested too deeply";
}

// One shape of nesting: `before`, `open` n times, `inner`, `close` n times,
// `after`, on one line.
struct Shape {
  const char* name;
  const char* before;
  const char* open;
  const char* inner;
  const char* close;
  const char* after;
  // The deepest n that the parser's count lets through: each step into a type,
  // a list of generic arguments or parameters, bounds, the arguments of `Fn(..)`
  // or a group of the display attribute counts one level, 512 at most.
  uint32_t limit;
  // The deepest n whose groups the entry lets through (512 at most, the item's
  // braces and an attribute's brackets counted), or 0 when a level holds no
  // group. Past it the entry reports the first group over the limit, before
  // anything is parsed.
  uint32_t groups;
  // Whether a spent budget stops it with the nesting error. Not where nothing
  // recurses into the nesting (an attribute the derive does not read, a
  // discriminant), nor where the walk has no error to give (cfg_attr: it
  // stops, and the item expands).
  bool stops = true;

  std::string source(size_t n) const {
    std::string s = before;
    for (size_t i = 0; i < n; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < n; ++i) s += close;
    return s + after;
  }
  // The level (0 for the outermost) whose text holds `column`.
  size_t level_at(uint32_t column) const {
    const size_t from = std::strlen(before) + 1;
    return column < from ? 0 : (column - from) / std::strlen(open);
  }
};

#define FY_FIELD "#[error(\"x\")] struct S { a: "
#define FY_FORMAT "#[error(\"{}\", "
const Shape kShapes[] = {
    {"Box<T>", FY_FIELD, "Box<", "u8", ">", " }", 511, 0},
    {"Box<T> as the source", "#[error(\"x\")] struct S { #[source] a: ", "Box<", "E", ">", " }", 511, 0},
    {"Box<T> of a type parameter", "#[error(\"{0}\")] struct S<T>(", "Box<", "T", ">", ");", 511, 0},
    {"associated bindings", FY_FIELD, "Box<dyn A<B = ", "u8", ">>", " }", 170, 0},
    {"qualified paths", FY_FIELD, "<", "T", " as A>::B", " }", 511, 0},
    {"qualified paths of generic types", FY_FIELD, "<Box<", "T", "> as A>::B", " }", 255, 0},
    {"fn pointer parameters", FY_FIELD, "fn(", "", ")", " }", 511, 511},
    {"fn pointer results", FY_FIELD, "fn() -> ", "u8", "", " }", 511, 0},
    {"tuples", FY_FIELD, "(", "u8", ",)", " }", 511, 511},
    {"parenthesized types", FY_FIELD, "(", "u8", ")", " }", 511, 511},
    {"arrays", FY_FIELD, "[", "u8", "; 1]", " }", 511, 511},
    {"slices", FY_FIELD, "[", "u8", "]", " }", 511, 511},
    {"references", FY_FIELD, "&'a mut ", "u8", "", " }", 511, 0},
    {"raw pointers", FY_FIELD, "*const ", "u8", "", " }", 511, 0},
    {"boxed closures", FY_FIELD, "Box<dyn Fn(", "", ")>", " }", 170, 511},
    {"higher-ranked trait objects", FY_FIELD, "Box<dyn for<'a> Tr<", "u8", ">>", " }", 170, 0},
    {"impl Trait arguments", FY_FIELD, "Box<impl Tr<", "u8", "> + Send>", " }", 170, 0},
    {"everything at once", FY_FIELD, "Vec<(&[fn(<X as Tr<Box<dyn A<B = ", "u8", ">>>>::C); 1],)>", " }", 51, 170},
    {"bounds of a type parameter", "#[error(\"x\")] struct S<T: ", "Tr<dyn ", "X", ">", ">(T);", 255, 0},
    {"parameter defaults", "#[error(\"x\")] struct S<T = ", "Box<", "u8", ">", ">(T);", 511, 0},
    {"where clauses with Fn bounds", "#[error(\"x\")] struct S<T> where T: ", "Fn(", "", ")", " { a: T }", 511, 512},
    {"where clauses with trait objects", "#[error(\"x\")] struct S<T> where T: ", "Tr<dyn ", "X", ">", " { a: T }", 255,
     0},
    {"for<> binders in where clauses", "#[error(\"x\")] struct S<T> where for<'a> T: ", "Fn(for<'b> fn(", "", "))",
     " { a: T }", 255, 256},
    {"format arguments in parentheses", FY_FORMAT, "(", ".a", ")", ")] struct S { a: u8 }", 510, 510},
    {"blocks in format arguments", FY_FORMAT, "{", "1", "}", ")] struct S { a: u8 }", 510, 510},
    {"arrays in format arguments", FY_FORMAT, "[", ".a", "]", ")] struct S { a: u8 }", 510, 510},
    {"if expressions in format arguments", FY_FORMAT, "if true { ", "1", " } else { 0 }", ")] struct S { a: u8 }",
     510, 510},
    {"cfg_attr in an attribute", "#[error(\"x\")] #[", "cfg_attr(a, ", "deprecated", ")", "] struct S { a: u8 }",
     511, 511, false},
    {"arguments of another attribute", "#[error(\"x\")] #[other", "(", "", ")", "] struct S;", 511, 511, false},
    {"tuple variants", "enum E { #[error(\"x\")] A", "(", "", ")", " }", 511, 511},
    {"discriminants", "enum E { #[error(\"x\")] A = ", "(", "1", ")", " }", 511, 511, false},
};
#undef FY_FIELD
#undef FY_FORMAT

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

// One test a shape, so that ctest runs them side by side.
class StackGuardShapes : public testing::TestWithParam<Shape> {};

TEST_P(StackGuardShapes, OnTwoMebibytes) {
  ASSERT_EQ(faultry::syntax::kMaxNesting, 512u) << "the depths below are the limit's neighbours";
  const Shape& shape = GetParam();
  std::vector<size_t> depths = {100, shape.limit, shape.limit + 1, 511, 512, 513, 5000};
  // Far past any limit too, where the source stays under a megabyte.
  if (std::strlen(shape.open) + std::strlen(shape.close) <= 10) depths.push_back(100000);
  for (size_t depth : depths) {
    const std::string source = shape.source(depth);
    const faultry::Lexed lexed = faultry::lex(source);
    ASSERT_FALSE(lexed.error) << shape.name;
    const Expansion run = expand_on_small_stack(encoded(lexed.tokens));
    const Outcome o = read_outcome(run, lexed);
    const std::string what = std::string(shape.name) + ", depth " + std::to_string(depth);
    ASSERT_TRUE(o.decoded) << what << ": rc " << run.rc;
    EXPECT_LE(run.peak, faultry::kStackBudget + kBeyondBudget) << what;
    if (o.messages.empty()) {
      // Expanded: only ever within the limits.
      EXPECT_LE(depth, shape.limit) << what;
      if (shape.groups != 0) {
        EXPECT_LE(depth, shape.groups) << what;
      }
      continue;
    }
    ASSERT_EQ(o.messages.size(), 1u) << what;
    EXPECT_TRUE(is_nesting_error(o.messages[0])) << what << ": " << o.messages[0];
    // Where nesting stopped: at the entry, the first group past the limit; in
    // the parser, the level past its limit (or the first token inside it); or,
    // under a sanitizer, the guard at a shallower level.
    const size_t level = shape.level_at(o.columns[0]);
    if (shape.groups != 0 && depth > shape.groups) {
      EXPECT_EQ(level, shape.groups) << what;
    } else if (kSanitized) {
      EXPECT_LE(level, size_t{shape.limit} + 1) << what;
    } else {
      EXPECT_GT(depth, shape.limit) << what << ": " << o.messages[0];
      EXPECT_TRUE(level == shape.limit || level == shape.limit + 1) << what << ": at level " << level;
    }
  }
}

// A smaller budget shows the guard itself at work in every build: it stops each
// shape at its counted limit far shallower, with the nesting error, and the call
// takes no more than the budget and what runs below the last check.
TEST_P(StackGuardShapes, SpentBudget) {
  constexpr uintptr_t kSmallBudget = uintptr_t{64} << 10;
  const Shape& shape = GetParam();
  const faultry::Lexed lexed = faultry::lex(shape.source(shape.limit));
  ASSERT_FALSE(lexed.error) << shape.name;
  const Expansion run = expand_on_small_stack(encoded(lexed.tokens), kSmallBudget);
  const Outcome o = read_outcome(run, lexed);
  ASSERT_TRUE(o.decoded) << shape.name << ": rc " << run.rc;
  EXPECT_LE(run.peak, kSmallBudget + kBeyondBudget) << shape.name;
  if (!shape.stops) {
    EXPECT_TRUE(o.messages.empty()) << shape.name;
    return;
  }
  ASSERT_EQ(o.messages.size(), 1u) << shape.name;
  EXPECT_TRUE(is_nesting_error(o.messages[0])) << shape.name << ": " << o.messages[0];
  EXPECT_LT(shape.level_at(o.columns[0]), shape.limit) << shape.name;
}

std::string shape_test_name(const testing::TestParamInfo<Shape>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(StackGuard, StackGuardShapes, testing::ValuesIn(kShapes), shape_test_name);

// Invisible groups, as macro_rules leaves them around a `$t:ty` passed on and
// on, nest like any other; the lexer cannot write them, so they are put around
// a field's type here.
TEST(StackGuard, InvisibleGroupsOnTwoMebibytes) {
  const faultry::Lexed lexed = faultry::lex("#[error(\"x\")] struct S { a: u8 }");
  ASSERT_FALSE(lexed.error);
  const auto& toks = lexed.tokens.toks;
  size_t type_at = 0;
  while (type_at < toks.size() && toks[type_at].text() != "u8") ++type_at;
  ASSERT_LT(type_at, toks.size());
  for (size_t depth : {size_t{100}, size_t{510}, size_t{511}, size_t{512}, size_t{5000}}) {
    TokenStream input;
    input.toks.append(toks.data(), type_at);
    Token open;
    open.kind = TokKind::Open;
    open.delim = faultry::Delim::None;
    open.span = open.open_span = toks[type_at].span;
    Token close = open;
    close.kind = TokKind::Close;
    for (size_t i = 0; i < depth; ++i) input.push(open);
    input.push(toks[type_at]);
    for (size_t i = 0; i < depth; ++i) input.push(close);
    input.toks.append(toks.data() + type_at + 1, toks.size() - type_at - 1);
    const Expansion run = expand_on_small_stack(encoded(input));
    const Outcome o = read_outcome(run, lexed);
    ASSERT_TRUE(o.decoded) << depth;
    EXPECT_LE(run.peak, faultry::kStackBudget + kBeyondBudget) << depth;
    // The struct's braces are the first level.
    if (depth <= 511 && !kSanitized) {
      EXPECT_TRUE(o.messages.empty()) << depth;
    }
    if (depth > 511) {
      ASSERT_EQ(o.messages.size(), 1u) << depth;
    }
    for (const std::string& m : o.messages) EXPECT_TRUE(is_nesting_error(m)) << depth << ": " << m;
  }
}

#endif  // __unix__

// The guard's mark: opened by the outermost entry of a call, left alone by the
// entries inside it, cleared when the call ends.
TEST(StackGuard, ScopeMarksTheOutermostFrame) {
  EXPECT_EQ(faultry::stack_floor(), 0u);
  {
    faultry::StackScope outer;
    const uintptr_t floor = faultry::stack_floor();
    EXPECT_NE(floor, 0u);
    EXPECT_FALSE(faultry::stack_spent(floor));
    {
      faultry::StackScope inner;
      EXPECT_EQ(faultry::stack_floor(), floor);
    }
    EXPECT_EQ(faultry::stack_floor(), floor);
    // A frame the budget's width below the mark would be spent.
    EXPECT_GT(FY_FRAME_ADDRESS() - floor, faultry::kStackBudget - (size_t{64} << 10));
  }
  EXPECT_EQ(faultry::stack_floor(), 0u);
}

}  // namespace
