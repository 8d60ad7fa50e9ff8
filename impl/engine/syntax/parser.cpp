// What the item parser's parts share (syntax/parser.hpp): its errors, the token
// ranges of its nodes, and the small steps taken between recursive calls.
#include "syntax/parser.hpp"
#include "syntax/words.hpp"


namespace faultry::syntax::item_detail {

constexpr const char kNestingTooDeep[] = "nesting too deep";

bool is_reserved(const Token& t) { return !t.raw && is_reserved_word(t.text_ptr, t.text_len); }
bool is_path_keyword(const Token& t) { return !t.raw && syntax::is_path_keyword(t.text()); }

// The parser's errors are returned as Failures: the recursive functions return
// them at many places, and each Error returned would take a slot of its own in
// their frames at -O0.
Failure fail(const Cursor& c, const char* message) { return failure(c.error(message)); }

// "expected X", or "unexpected end of input, expected X" where the input ran out.
Failure expected(const Cursor& c, const char* what) {
  String msg = c.eof() ? "unexpected end of input, expected " : "expected ";
  return failure(c.error(msg + what));
}

// Where nesting went too deep, by the count or by the stack guard: at the next
// raw token, since looking through the invisible groups ahead would report at a
// token far inside them.
Failure nesting_too_deep(const Cursor& c) {
  const Token* raw = c.raw_peek();
  return failure(error_at(raw ? raw->start_span() : c.span(), kNestingTooDeep));
}

uint32_t Parser::range_start(const Cursor& c) const {
  uint32_t i = c.pos();
  while (i < c.end() && buf_[i].kind == TokKind::Close && buf_[i].delim == Delim::None) ++i;
  return i;
}

TokRange Parser::range_from(const Cursor& c, uint32_t begin) const {
  uint32_t end = c.pos();
  while (end < c.end() && buf_[end].kind == TokKind::Close && buf_[end].delim == Delim::None &&
         buf_.partner[end] >= begin) {
    ++end;
  }
  return TokRange{begin, end};
}

// ---- small steps between recursive calls -------------------------------------
//
// A recursive function's frame is paid once per level of nesting, and at -O0
// (the way the engine ships with clang) each cursor test inlined into a
// function keeps stack slots of its own for the whole call. So the tests and
// the tokens taken between two recursive calls sit in helpers, these and the
// ones beside the recursive functions in each part (param_head, bound_start,
// segment_head, type_start, ...), whose frames are gone before the recursion
// goes on: the recursive functions hold little more than their calls. With
// clang 14 -O0 a level of `Box<T>` takes 1.0 KB instead of 3.5 KB, one of
// `Box<dyn A<B = T>>` 3.9 KB instead of 14 KB; the calls cost 0.5% of the
// engine's instructions (g++ -Og: 0.9%; callgrind, 1,000 generated types).

// Takes a `ch` if it is next.
bool take_punct(Cursor& c, char ch) {
  if (!c.is_punct(ch)) return false;
  c.bump();
  return true;
}

// Takes a `->` if it is next.
bool take_arrow(Cursor& c) {
  if (!c.is_op("->")) return false;
  c.bump_op("->");
  return true;
}

// Takes a `::` that a path segment follows.
bool take_path_separator(Cursor& c) {
  if (!(c.is_op("::") && c.is_any_ident(2))) return false;
  c.bump_op("::");
  return true;
}

// After an element of a parenthesized list (`(A, B)`, `fn(a: A)`): false at the
// end of the list; true when a comma was taken and another element follows.
Result<bool> list_goes_on(Cursor& inner) {
  if (inner.eof()) return false;
  if (!inner.is_punct(',')) return expected(inner, "`,`");
  inner.bump();
  return !inner.eof();
}

// At the `>` that ends generic parameters or arguments: takes it, its index to
// `*close` when given.
bool Parser::take_close_angle(Cursor& c, uint32_t* close) {
  if (!c.is_punct('>')) return false;
  const uint32_t at = bump_index(c);
  if (close) *close = at;
  return true;
}

// After a generic parameter or argument: a comma (its index to `*comma` when
// given), or the `>` that ends the list.
Status Parser::angle_separator(Cursor& c, int32_t* comma) {
  if (c.is_punct(',')) {
    const int32_t at = static_cast<int32_t>(bump_index(c));
    if (comma) *comma = at;
  } else if (!c.is_punct('>')) {
    return expected(c, "`,` or `>`");
  }
  return Status();
}

TypeId Parser::push_type(TypeKind kind, TokRange range, TypeId elem) {
  Type t;
  t.kind = kind;
  t.range = range;
  t.elem = elem;
  return push(t);
}

}  // namespace faultry::syntax::item_detail
