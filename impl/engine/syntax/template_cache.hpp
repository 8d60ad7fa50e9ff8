// The template cache: each template of the token builder (quote.hpp) lexed once
// for the whole process, so that a call copies its tokens and splices instead of
// lexing its text again. One of the two pieces of state that outlive a call (the
// other is the call heap, call_heap.hpp).
//
// What it holds is derived from the engine's own constants only: an entry is
// made from a StaticText, the characters of one of the engine's string literals,
// and holds a copy of those characters, the tokens lexed from them at the call
// site (pointing into that copy) and where the placeholders are. Nothing of a
// call is kept: no span but kCallSite, no spliced token, no input text. Entries
// are made on first use, never changed and never freed; the table is bounded by
// the engine's templates, and a template that finds no room is lexed at each call.
//
// Filled once, then read-only, on any number of threads at once (rustc may run
// derives on several threads, rust-analyzer's proc-macro server does): a slot
// goes from empty to its entry with one compare-and-swap whose winner published
// the entry whole; a thread that loses the race frees its own copy and takes the
// winner's. A hit compares the text as well as the address and the length.
//
// Its figure (callgrind, the engine as impl/build.rs ships it, clang++ -O0): the
// C entry point over the 1,000 types of bench/gen.py's corpus takes 149.0 M
// instructions, and 188.3 M (+26%) when every template is lexed at each call;
// the warm `cargo check` of those types, 3.638 G against 3.679 G (+1.1%).
#pragma once

#include <stdint.h>  // the entry's counts

#include "syntax/pod_vector.hpp"
#include "syntax/tokens.hpp"

namespace faultry::quote_detail {

// A splice point of a template: arg `arg` goes before template token `at`.
struct Hole {
  uint32_t at;
  uint32_t arg;
};

// A template lexed at the call site: its tokens and its placeholders, both
// pointing into the entry's own block.
struct CompiledTemplate {
  const char* key;    // the literal's characters the entry was made for
  const char* chars;  // the entry's copy of them, which its tokens point into
  uint32_t len;
  uint32_t ntoks;
  uint32_t nholes;
  const Token* toks;
  const Hole* holes;
};

// The entry of `tmpl`, made on its first use; nullptr when the template is to
// be lexed by the caller (no room, no memory, or lex_for_cache refused it).
const CompiledTemplate* compiled_template(StaticText tmpl);

// quote.cpp's lexer, which makes an entry: the template `chars` lexed at
// kCallSite onto `toks`, its placeholders recorded in `holes`; false when it
// cannot be compiled (it is then lexed at each call).
bool lex_for_cache(Text chars, TokenStream& toks, PodVector<Hole>& holes);

}  // namespace faultry::quote_detail
