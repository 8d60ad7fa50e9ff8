// The two pieces of state that outlive a function of the engine: the template
// cache, filled by whichever thread first uses a template and then shared, and
// the call heap, which each call of the C entry point has to itself. Several
// threads expand at once (as rustc's threads and rust-analyzer's server do),
// and every way out of a call leaves no heap behind. The sanitizer build runs
// these too: AddressSanitizer sees an array or a token left pointing into a
// freed chunk, ThreadSanitizer (see scripts/test) a race on the cache.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "entry.hpp"
#include "syntax/call_heap.hpp"
#include "syntax/pod_vector.hpp"
#include "syntax/tokens.hpp"
#include "test_support.hpp"

namespace faultry {
namespace {

// Derive inputs whose expansions use most of the engine's templates: every
// shape of struct and enum, generics with inferred bounds, provide methods,
// compile errors and the fallback. Lexed only, so that when ctest runs a test
// alone in its process, the cache is empty until the threads start.
const char* const kItems[] = {
    "#[error(\"read {path}: {source}\")] pub struct ReadError { path: String, #[source] source: std::io::Error, "
    "backtrace: std::backtrace::Backtrace }",
    "#[error(transparent)] pub struct Wrap(#[from] Inner);",
    "#[error(\"limit {0} exceeded by {1:?}\")] pub struct Limit(u64, String);",
    "#[error(\"unit\")] pub struct Unit;",
    "#[error(\"{what} failed\")] pub struct G<E> where E: std::error::Error + 'static { what: String, source: E }",
    "#[error(\"{0}\")] pub struct W<'a, T: 'a + ?Sized, const N: usize = 3>(&'a T) where T: core::fmt::Display;",
    "#[error(\"{}\", match .0 { Some(x) => x, None => 0 })] struct M(Option<u8>, #[backtrace] Option<Backtrace>);",
    "enum E<T: Clone> where T: Send {\n"
    "  #[error(\"a {0}\")] A(#[from] std::io::Error),\n"
    "  #[error(transparent)] B(Box<dyn std::error::Error + Send + 'static>),\n"
    "  #[error(\"{x:?} {} {}\", .y, .x.len() + 1)] C { x: T, y: u8, backtrace: std::backtrace::Backtrace },\n"
    "  #[error(\"retry {attempts}\")] D { source: Option<Inner>, attempts: u32 },\n"
    "  #[error(\"closed\")] F,\n"
    "}",
    "#[deprecated] #[error(\"old {0}\")] pub struct Old(#[source] Inner);",
    // Items the compiler rejects later, and the engine's compile errors with
    // the fallback that comes with them.
    "#[error(\"{nope}\")] pub struct Missing { field: u8 }",
    "#[error(\"x\")] pub struct Two { #[source] a: Inner, #[from] b: Inner }",
    "pub enum NoMessage { A, B(u8) }",
    "#[error(transparent)] union U { a: u8 }",
};

std::vector<std::vector<uint8_t>> wire_inputs() {
  std::vector<std::vector<uint8_t>> inputs;
  for (const char* item : kItems) {
    inputs.emplace_back();
    encode_tokens(test::lex_tokens(item), inputs.back());
  }
  return inputs;
}

// The expansion's bytes, with and without provide methods; empty when the call
// failed.
std::vector<uint8_t> expand(const std::vector<uint8_t>& in, uint32_t flags) {
  faultry_buffer out{nullptr, 0};
  if (faultry_expand(in.data(), in.size(), flags, &out) != 0) return {};
  std::vector<uint8_t> bytes(out.ptr, out.ptr + out.len);
  faultry_free(&out);
  return bytes;
}

constexpr uint32_t kFlags[] = {0, FAULTRY_FLAG_PROVIDE};

TEST(State, ThreadsExpandAtOnce) {
  const std::vector<std::vector<uint8_t>> inputs = wire_inputs();
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // results[thread][round][input][flag]
  std::vector<std::vector<std::vector<uint8_t>>> results(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All start together, so that they race for the cache's first entries.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        // Each thread in its own order, so that they meet at different templates.
        for (size_t k = 0; k < inputs.size(); ++k) {
          const std::vector<uint8_t>& in = inputs[(k + static_cast<size_t>(t) * 3) % inputs.size()];
          for (uint32_t flags : kFlags) results[t].push_back(expand(in, flags));
        }
      }
      EXPECT_FALSE(CallHeap::active());
    });
  }
  for (std::thread& thread : threads) thread.join();

  // What one thread alone, with the cache filled, makes of each.
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), kRounds * inputs.size() * 2);
    size_t at = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (size_t k = 0; k < inputs.size(); ++k) {
        const size_t input = (k + static_cast<size_t>(t) * 3) % inputs.size();
        for (uint32_t flags : kFlags) {
          const std::vector<uint8_t>& got = results[t][at++];
          ASSERT_FALSE(got.empty()) << kItems[input];
          EXPECT_EQ(got, expand(inputs[input], flags)) << "thread " << t << ", round " << round << ": "
                                                       << kItems[input];
        }
      }
    }
  }
}

// Every way out of the C entry point: an expansion, compile errors with the
// fallback, the nesting error, bytes that do not decode, the echo, a missing
// output buffer. None leaves a heap live on the thread.
TEST(State, NoCallHeapOutlivesACall) {
  std::vector<std::vector<uint8_t>> inputs = wire_inputs();
  inputs.emplace_back();
  encode_tokens(test::lex_tokens("#[error(\"x\")] struct S(" + std::string(600, '(') + std::string(600, ')') + ");"),
                inputs.back());
  const std::vector<uint8_t> malformed = {0x00, 0x09};  // an identifier record cut short
  faultry_buffer out{nullptr, 0};
  for (const std::vector<uint8_t>& in : inputs) {
    for (uint32_t flags : kFlags) {
      EXPECT_EQ(faultry_expand(in.data(), in.size(), flags, &out), 0);
      EXPECT_NE(out.len, 0u);
      faultry_free(&out);
      EXPECT_FALSE(CallHeap::active());
    }
    EXPECT_EQ(faultry_echo(in.data(), in.size(), &out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.ptr, out.ptr + out.len), in);
    faultry_free(&out);
    EXPECT_FALSE(CallHeap::active());
  }
  EXPECT_EQ(faultry_expand(malformed.data(), malformed.size(), 0, &out), 1);
  EXPECT_FALSE(CallHeap::active());
  EXPECT_EQ(faultry_echo(malformed.data(), malformed.size(), &out), 1);
  EXPECT_FALSE(CallHeap::active());
  EXPECT_NE(faultry_expand(inputs[0].data(), inputs[0].size(), 0, nullptr), 0);
  EXPECT_FALSE(CallHeap::active());
}

// The sum of 0 .. n-1 appended to `v` one at a time, so that it grows often.
void fill(PodVector<uint32_t>& v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) v.push_back(i);
}
uint64_t sum(const PodVector<uint32_t>& v) {
  uint64_t s = 0;
  for (uint32_t x : v) s += x;
  return s;
}

// Arrays from before a heap keep malloc's blocks when they grow under it, and
// a heap made inside another leaves its arrays to the outer one: none of them
// is left in a freed chunk (AddressSanitizer would report the reads below).
TEST(State, CallHeapFreesOnlyWhatItCarved) {
  PodVector<uint32_t> before;
  fill(before, 5);
  PodVector<uint32_t> outer_array;
  PodVector<uint32_t> inner_array;
  {
    CallHeap heap;
    EXPECT_TRUE(CallHeap::active());
    fill(before, 20000);  // past the first chunk
    fill(outer_array, 100);
    {
      CallHeap inner;
      fill(inner_array, 100);
      fill(outer_array, 20000);
    }
    EXPECT_TRUE(CallHeap::active());
    EXPECT_EQ(sum(inner_array), 4950u);
    EXPECT_EQ(sum(outer_array), 4950u + 199990000u);
    // Carved arrays go before their heap does.
    outer_array = PodVector<uint32_t>();
    inner_array = PodVector<uint32_t>();
  }
  EXPECT_FALSE(CallHeap::active());
  EXPECT_EQ(before.size(), 20005u);
  EXPECT_EQ(sum(before), 10u + 199990000u);
  fill(before, 10);
  EXPECT_EQ(sum(before), 10u + 199990000u + 45u);
}

}  // namespace
}  // namespace faultry
