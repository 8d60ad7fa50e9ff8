#include "syntax/cursor.hpp"

#include <string.h>

namespace faultry {

Cursor::Cursor(const TokenBuffer* buf, SpanId end_span)
    : buf_(buf), pos_(0), end_(buf->size()), end_span_(end_span) {}

Cursor::Cursor(const TokenBuffer* buf, uint32_t begin, uint32_t end, SpanId end_span)
    : buf_(buf), pos_(begin), end_(end), end_span_(end_span) {}

namespace cursor_detail {

// An invisible group's marker: an Open or a Close without delimiters (the other
// tokens have Delim::None too, so the kind comes first).
FY_INLINE bool is_marker(const Token& t) {
  return static_cast<uint8_t>(t.kind) >= static_cast<uint8_t>(TokKind::Open) && t.delim == Delim::None;
}
static_assert(static_cast<uint8_t>(TokKind::Close) == static_cast<uint8_t>(TokKind::Open) + 1 &&
                  static_cast<uint8_t>(TokKind::Close) == 4,
              "Open and Close are the last kinds");

// The index of the n-th next tree head from `i` (looking through markers), or
// `end`. Plain loops over the token array: every token passes through here, many
// times, and unoptimised each accessor would be a call.
FY_INLINE uint32_t head(const TokenBuffer& buf, uint32_t i, uint32_t end, unsigned n) {
  const Token* const toks = buf.toks.data();
  for (;;) {
    while (i < end && is_marker(toks[i])) ++i;
    if (i >= end || n == 0) return i;
    --n;
    i = toks[i].kind == TokKind::Open ? buf.partner.data()[i] + 1 : i + 1;
  }
}

}  // namespace cursor_detail

FY_INLINE uint32_t Cursor::skip_markers(uint32_t i) const { return cursor_detail::head(*buf_, i, end_, 0); }

FY_INLINE uint32_t Cursor::skip_to(unsigned n) const { return cursor_detail::head(*buf_, pos_, end_, n); }

bool Cursor::eof_past_marker() const { return skip_markers(pos_) >= end_; }

const Token* Cursor::peek_far(unsigned n) const {
  // The usual question: the token after a leaf, with no marker in between.
  if (n == 1 && pos_ + 1 < end_) {
    const Token* const t = buf_->toks.data() + pos_;
    if (static_cast<uint8_t>(t[0].kind) < static_cast<uint8_t>(TokKind::Open) && !cursor_detail::is_marker(t[1])) {
      return t + 1;
    }
  }
  const uint32_t i = skip_to(n);
  return i < end_ ? buf_->toks.data() + i : nullptr;
}



bool Cursor::is_ident(const char* text, unsigned n) const {
  const Token* t = peek(n);
  return t && t->is_ident(text);
}

bool Cursor::is_literal(unsigned n) const {
  const Token* t = peek(n);
  return t && t->kind == TokKind::Literal;
}


bool Cursor::is_lifetime(unsigned n) const {
  const Token* t = peek(n);
  if (!t || !t->is_punct('\'') || !t->joint) return false;
  const Token* name = peek(n + 1);
  return name && name->kind == TokKind::Ident;
}

bool Cursor::is_op_walk(const char* op) const {
  // One walk over the punctuation: each character is one token, never a group.
  const Token* const toks = buf_->toks.data();
  uint32_t i = pos_;
  for (size_t k = 0; op[k] != '\0'; ++k) {
    i = cursor_detail::head(*buf_, i, end_, 0);
    if (i >= end_) return false;
    const Token& t = toks[i];
    if (t.kind != TokKind::Punct || t.ch != op[k]) return false;
    if (op[k + 1] != '\0' && !t.joint) return false;
    ++i;
  }
  return op[0] != '\0';
}

const Token& Cursor::bump_tree() {
  uint32_t i = skip_markers(pos_);
  if (i >= end_) {
    // A caller bug; answer with a token that matches nothing rather than read past.
    static const Token kNothing{};
    pos_ = end_;
    return kNothing;
  }
  const Token& t = (*buf_)[i];
  pos_ = t.kind == TokKind::Open ? buf_->partner[i] + 1 : i + 1;
  return t;
}

void Cursor::bump_op(const char* op) {
  for (size_t k = strlen(op); k > 0; --k) {
    if (eof()) return;
    bump();
  }
}

Cursor Cursor::enter_group() {
  uint32_t i = skip_markers(pos_);
  if (i >= end_ || (*buf_)[i].kind != TokKind::Open) return Cursor(buf_, pos_, pos_, span());
  uint32_t close = buf_->partner[i];
  pos_ = close + 1;
  return Cursor(buf_, i + 1, close, (*buf_)[close].span);
}

bool Cursor::raw_at_none_group() const {
  return pos_ < end_ && (*buf_)[pos_].is_open(Delim::None);
}

Cursor Cursor::enter_none_group() {
  if (!raw_at_none_group()) return Cursor(buf_, pos_, pos_, span());
  uint32_t close = buf_->partner[pos_];
  Cursor inner(buf_, pos_ + 1, close, span_after_none(close));
  pos_ = close + 1;
  return inner;
}

SpanId Cursor::span_after_none(uint32_t close) const {
  // An invisible group has no closing delimiter in the source; the end of its
  // contents reports where the enclosing cursor's next token is.
  Cursor after(buf_, close + 1, end_, end_span_);
  return after.span();
}

void Cursor::raw_bump_tree() {
  if (pos_ >= end_) return;
  const Token& t = (*buf_)[pos_];
  pos_ = t.kind == TokKind::Open ? buf_->partner[pos_] + 1 : pos_ + 1;
}

const Token* Cursor::raw_peek() const { return pos_ < end_ ? &(*buf_)[pos_] : nullptr; }

SpanId Cursor::span() const {
  const Token* t = peek(0);
  return t ? t->start_span() : end_span_;
}

}  // namespace faultry
