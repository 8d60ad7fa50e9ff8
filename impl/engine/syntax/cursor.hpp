// A cursor over one level of a TokenBuffer: two integers and the buffer. Copying it
// gives lookahead and speculative parses for free.
//
// Invisible groups (the Delim::None groups that macro substitution leaves around
// `$t:ty`, `$e:expr`, ...) are looked through by the leaf-level operations (peek,
// bump, the is_* tests), as if their delimiters were not there. The raw_* operations
// see them, for the few parsers that treat such a group as a unit (a grouped type,
// an argument copied whole).
#pragma once

#include <stdint.h>

#include "syntax/error.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

class Cursor {
 public:
  Cursor() = default;
  // The whole buffer; `end_span` is where "unexpected end of input" is reported.
  explicit Cursor(const TokenBuffer* buf, SpanId end_span = kCallSite);
  Cursor(const TokenBuffer* buf, uint32_t begin, uint32_t end, SpanId end_span);

  const TokenBuffer& buffer() const { return *buf_; }

  // Position of the next token, invisible-group markers included; use for ranges.
  FY_INLINE uint32_t pos() const { return pos_; }
  FY_INLINE uint32_t end() const { return end_; }
  // No token left (invisible markers do not count).
  bool eof() const {
    if (pos_ >= end_) return true;
    const Token& t = buf_->toks.data()[pos_];
    if (static_cast<uint8_t>(t.kind) < static_cast<uint8_t>(TokKind::Open) || t.delim != Delim::None) return false;
    return eof_past_marker();
  }

  // The n-th next token tree (n = 0, 1, 2), looking through invisible groups; for a
  // group, its Open token. nullptr past the end.
  // The common case here, the next token and no marker (the parser asks this of
  // nearly every token several times); the rest in peek_far.
  const Token* peek(unsigned n = 0) const {
    if (n == 0 && pos_ < end_) {
      const Token* t = buf_->toks.data() + pos_;
      if (static_cast<uint8_t>(t->kind) < static_cast<uint8_t>(TokKind::Open) || t->delim != Delim::None) return t;
    }
    return peek_far(n);
  }
  // Tests on the n-th next token tree.
  bool is_punct(char c, unsigned n = 0) const {
    const Token* t = peek(n);
    return t && t->kind == TokKind::Punct && t->ch == c;
  }
  bool is_ident(const char* text, unsigned n = 0) const;  // plain identifier
  bool is_any_ident(unsigned n = 0) const {     // raw ones and keywords too
    const Token* t = peek(n);
    return t && t->kind == TokKind::Ident;
  }
  bool is_literal(unsigned n = 0) const;
  bool is_group(Delim d, unsigned n = 0) const {  // a visible group
    const Token* t = peek(n);
    return t && t->kind == TokKind::Open && t->delim == d;
  }
  bool is_lifetime(unsigned n = 0) const;                 // `'` joint + identifier
  // The punctuation `op` (1 to 3 chars), each character but the last joint to the
  // next; the last may have either spacing.
  // The common answer here, a next token that is no marker and does not begin
  // `op`; the rest in is_op_walk.
  bool is_op(const char* op) const {
    if (pos_ < end_) {
      const Token& t = buf_->toks.data()[pos_];
      if (static_cast<uint8_t>(t.kind) < static_cast<uint8_t>(TokKind::Open) &&
          (t.kind != TokKind::Punct || t.ch != *op)) {
        return false;
      }
    }
    return is_op_walk(op);
  }

  // Consumes the next token tree and returns its first token (an Open for a group).
  // Must not be called at eof.
  const Token& bump() {
    // A leaf next, not a marker, here; the rest in bump_tree.
    if (pos_ < end_) {
      const Token& t = buf_->toks.data()[pos_];
      if (static_cast<uint8_t>(t.kind) < static_cast<uint8_t>(TokKind::Open)) {
        ++pos_;
        return t;
      }
    }
    return bump_tree();
  }
  void bump_op(const char* op);  // consumes strlen(op) punctuation tokens

  // Next token is a visible group: consume it and return a cursor over its inside,
  // whose end reports at the closing delimiter.
  Cursor enter_group();

  // The raw view: the next token is the opening marker of an invisible group.
  bool raw_at_none_group() const;
  // Consumes a whole invisible group (raw_at_none_group() must hold); returns a
  // cursor over its inside.
  Cursor enter_none_group();
  // Consumes the next raw token tree (an invisible group counts as one tree).
  void raw_bump_tree();
  // The raw token at pos(), or nullptr at the end.
  const Token* raw_peek() const;

  // Span of the next token (an Open's opening delimiter), or end_span at eof.
  SpanId span() const;
  SpanId end_span() const { return end_span_; }
  Error error(String message) const { return error_at(span(), move(message)); }

 private:
  bool is_op_walk(const char* op) const;
  bool eof_past_marker() const;
  const Token& bump_tree();  // bump() for a group, a marker or the end
  // peek past a marker, or further than the next tree.
  const Token* peek_far(unsigned n) const;
  // Index of the n-th next leaf-level tree head, or end_.
  uint32_t skip_to(unsigned n) const;
  uint32_t skip_markers(uint32_t i) const;
  SpanId span_after_none(uint32_t close) const;

  const TokenBuffer* buf_ = nullptr;
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  SpanId end_span_ = kCallSite;
};

}  // namespace faultry
