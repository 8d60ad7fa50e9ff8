// The C ABI and the pipeline it runs: decode the bridge's bytes, parse the item,
// build and validate the model, expand or fall back, encode the result.
#include "entry.hpp"


#include "expand/expand.hpp"
#include "model/ast.hpp"
#include "model/valid.hpp"
#include "pipeline.hpp"
#include "syntax/call_heap.hpp"
#include "syntax/item.hpp"
#include "syntax/quote.hpp"
#include "syntax/stack.hpp"
#include "syntax/tokens.hpp"
#include "syntax/words.hpp"

namespace faultry {

TokenStream expand_tokens(const TokenStream& input, ExpandOptions options, TextArena& texts) {
  // The stack guard's mark, when the C ABI has not set it (the CLI, the tests).
  StackScope stack;
  TokenBuffer buf;
  TokenStream out;
  if (!buf.assign(input)) {
    push_compile_error(out, texts, "faultry: unbalanced delimiters in the derive input", kCallSite, kCallSite);
    return out;
  }
  // The parser and every later stage bound their recursion by this count and by
  // the stack guard; refusing absurd nesting up front keeps that cheap. Reported
  // at the first group past the limit.
  if (buf.max_depth > syntax::kMaxNesting) {
    uint32_t at = 0;
    for (uint32_t depth = 0; at < buf.size(); ++at) {
      if (buf[at].kind == TokKind::Open && ++depth > syntax::kMaxNesting) break;
      if (buf[at].kind == TokKind::Close) --depth;
    }
    const SpanId span = buf.first_span(TokRange{at, buf.size()});
    static_assert(syntax::kMaxNesting == 512, "the message below states the limit");
    push_compile_error(out, texts,
                       "nesting too deep: the derive accepts at most 512 nested parentheses, brackets and braces, "
                       "counting those of the item and its attributes",
                       span, span);
    return out;
  }
  Result<syntax::Item> parsed = syntax::parse_item(buf);
  if (!parsed.ok()) {
    error_tokens(out, parsed.error(), texts);
    return out;
  }
  // Past parsing, an error comes with placeholder implementations, so that it is
  // the only one the compiler reports.
  const syntax::Item& item = parsed.value();
  Result<Input> model = input_from_syntax(item, texts);
  if (!model.ok()) return fallback(item, model.take_error(), texts);
  Status valid = validate(model.value());
  if (!valid.ok()) return fallback(item, valid.take_error(), texts);
  if (model.value().is_enum) return impl_enum(move(model.value().enum_), options);
  return impl_struct(move(model.value().struct_), options);
}

}  // namespace faultry

namespace faultry::entry_detail {

// Encodes `tokens` into a malloc'd buffer owned by the caller until faultry_free.
int hand_out(const TokenStream& tokens, faultry_buffer* out) {
  // A bound rather than the exact size: one cheap pass fewer, and the caller
  // copies the bytes out before it frees the block.
  const size_t bound = encoded_size_bound(tokens);
  if (bound == 0) return 0;
  auto* p = static_cast<uint8_t*>(c_malloc(bound));
  if (!p) return 2;
  out->ptr = p;
  out->len = static_cast<size_t>(encode_into(tokens, p) - p);
  return 0;
}

// Everything of the call lives here: the decoded tokens point into `in`, the
// generated ones into it, the templates and `texts`; the arrays in `heap`.
int run(const uint8_t* in, size_t in_len, uint32_t flags, bool echo, faultry_buffer* out) {
  // First, so that every array of the call is gone before it.
  CallHeap heap;
  TokenStream input;
  if (!decode_tokens(in, in_len, input)) return 1;
  if (echo) return hand_out(input, out);
  ExpandOptions options;
  options.provide = (flags & FAULTRY_FLAG_PROVIDE) != 0;
  TextArena texts;
  return hand_out(expand_tokens(input, options, texts), out);
}

// The only place an exception could surface (std::bad_alloc, where exceptions are
// on): it must never unwind into the compiler.
int guarded(const uint8_t* in, size_t in_len, uint32_t flags, bool echo, faultry_buffer* out) {
  // Every recursive function of the call measures its stack from here.
  StackScope stack;
  if (!out) return 3;
  out->ptr = nullptr;
  out->len = 0;
  if (!in && in_len != 0) return 1;
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
  try {
    return run(in, in_len, flags, echo, out);
  } catch (...) {
    c_free(out->ptr);
    out->ptr = nullptr;
    out->len = 0;
    return 2;
  }
#else
  return run(in, in_len, flags, echo, out);
#endif
}

}  // namespace faultry::entry_detail

extern "C" {

int faultry_expand(const uint8_t* in, size_t in_len, uint32_t flags, faultry_buffer* out) {
  return faultry::entry_detail::guarded(in, in_len, flags, false, out);
}

int faultry_echo(const uint8_t* in, size_t in_len, faultry_buffer* out) {
  return faultry::entry_detail::guarded(in, in_len, 0, true, out);
}

void faultry_free(faultry_buffer* buf) {
  if (!buf) return;
  faultry::c_free(buf->ptr);
  buf->ptr = nullptr;
  buf->len = 0;
}

size_t faultry_buffer_size(void) { return sizeof(faultry_buffer); }

int faultry_never_raw(const uint8_t* name, size_t len) {
  if (name == nullptr) return 0;
  return faultry::syntax::is_never_raw(faultry::Str(reinterpret_cast<const char*>(name), len)) ? 1 : 0;
}
}
