// The token builder. Generated code is written as templates that read like the
// token text they produce:
//
//   quote(out, span, "::core::option::Option::Some ( $0 )"_t, {&value});
//
// The template is lexed into tokens that all carry `span`; `$0` .. `$9` splice the
// given streams (or single tokens), which keep their own spans. In a template, punctuation characters
// written next to each other are joint (`::`, `=>`, `->`), a `'` before a name makes
// a lifetime, `( )`, `[ ]` and `{ }` make groups, and `"..."` is a string literal.
// A template is a string literal (a StaticText, see tokens.hpp): it is lexed
// once for the process and known by its address (template_cache.hpp).
#pragma once

#include <stddef.h>
#include <initializer_list>

#include "syntax/tokens.hpp"

namespace faultry {

// What a placeholder splices: a whole stream, one token, or nothing (null).
struct Splice {
  Splice(const TokenStream* ts)  // NOLINT: implicit, as are the others
      : first(ts ? ts->toks.data() : nullptr), count(ts ? ts->size() : 0), present(ts != nullptr) {}
  Splice(const Token* t) : first(t), count(t ? 1 : 0), present(t != nullptr) {}  // NOLINT
  Splice(decltype(nullptr)) {}                                                   // NOLINT
  const Token* first = nullptr;
  size_t count = 0;
  bool present = false;  // a stream, possibly empty, or a token
};

void quote(TokenStream& out, SpanId span, StaticText tmpl, std::initializer_list<Splice> args = {});

void push_ident(TokenStream& out, Text text, SpanId span, bool raw = false);
void push_punct(TokenStream& out, char c, bool joint, SpanId span);
// Punctuation of one or more characters, joint for all but the last.
void push_op(TokenStream& out, Str op, SpanId span);
void push_literal(TokenStream& out, Text text, SpanId span);
void push_open(TokenStream& out, Delim d, SpanId span);
void push_close(TokenStream& out, Delim d, SpanId span);
// A group holding `inner`, with one span for the whole group.
void push_group(TokenStream& out, Delim d, SpanId span, const TokenStream& inner);
// The lifetime `'name` (`name` without the quote).
void push_lifetime(TokenStream& out, Text name, SpanId span);

Token ident_token(Text text, SpanId span, bool raw = false);
TokenStream ident_stream(Text text, SpanId span, bool raw = false);
TokenStream token_stream(const Token& t);

// Literal texts.
String string_literal_text(Str value);  // "..." with Rust escapes
String unsuffixed_int_text(uint64_t value);           // decimal
// `prefix` and the decimal `value` as one text of the call: `_3`, `7`.
Text int_text(TextArena& texts, Str prefix, uint64_t value);

// `compile_error ! { "message" }`: the name and `!` carry `start`, the braces and
// the literal carry `end`; the compiler reports the range between them.
//
// The tokens resolve as at those spans too, and the name is written without a
// path. The range holds only while the first and the last token of the
// invocation come from the same context, so neither can be resolved at the call
// site (the report would shrink to one token and gain a macro-expansion note);
// and `::core` at a 2015 crate's span names the crate root, not the core
// library. The bare name finds the prelude's macro in every edition.
void push_compile_error(TokenStream& out, TextArena& texts, Str message, SpanId start, SpanId end);

}  // namespace faultry
