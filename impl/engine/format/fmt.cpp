// The display attribute's arguments: reading them with their field shorthand, and
// the formatting-trait paths.
#include "format/fmt.hpp"

#include <stddef.h>
#include <stdint.h>

#include "syntax/item.hpp"  // kMaxNesting
#include "syntax/literal.hpp"
#include "syntax/quote.hpp"
#include "syntax/stack.hpp"
#include "syntax/words.hpp"

namespace faultry::fmt_detail {

// Words after which a new expression begins: `, if .a { .. }`, `return .x`.
constexpr Str kExprStartKeywords[] = {
    "break"_s, "continue"_s, "if"_s, "in"_s, "match"_s, "mut"_s, "return"_s, "while"_s,
};
// First characters of operators after which a new expression begins: `, - .x`,
// `a == .b`, `&& .c`. Only the operator's first character counts.
constexpr char kExprStartPunct[] = {
    '+', '&', '!', '^', ',', '/', '=', '>', '<', '%', '|', ';', '*', '-',
};
static_assert(sizeof(kExprStartKeywords) / sizeof(kExprStartKeywords[0]) == 8, "eight keywords");
static_assert(sizeof(kExprStartPunct) == 14, "fourteen operator characters");


// Token form of each Trait, in the enum's declaration order.
constexpr StaticText kTraitPaths[] = {
    "::core::fmt::Debug"_t,    "::core::fmt::Display"_t, "::core::fmt::Octal"_t,
    "::core::fmt::LowerHex"_t, "::core::fmt::UpperHex"_t, "::core::fmt::Pointer"_t,
    "::core::fmt::Binary"_t,   "::core::fmt::LowerExp"_t, "::core::fmt::UpperExp"_t,
};
static_assert(sizeof(kTraitPaths) / sizeof(kTraitPaths[0]) == static_cast<size_t>(Trait::UpperExp) + 1,
              "one path per Trait");

// Groups whose inside is read again, each as the start of an expression.
constexpr Delim kRewritten[] = {Delim::Paren, Delim::Brace, Delim::Bracket};

constexpr const char* kUnsuffixed = "expected unsuffixed integer";
constexpr const char* kTooLarge = "number too large to fit in target type";
constexpr const char* kTooDeep = "format arguments nested too deeply";

bool is_plain_ident(const Token* t) {
  if (t == nullptr || t->kind != TokKind::Ident) return false;
  // `.self` and `.match` are left as written and fail in the compiler, as any
  // other stray dot would.
  return t->raw || !syntax::is_reserved_word(t->text());
}

bool begins_expression_after(const Token* t) {
  if (t == nullptr) return false;
  if (t->kind == TokKind::Ident && !t->raw) {
    for (Str w : kExprStartKeywords) {
      if (t->text() == w) return true;
    }
    return false;
  }
  if (t->kind == TokKind::Punct) {
    for (char p : kExprStartPunct) {
      if (t->ch == p) return true;
    }
  }
  return false;
}

// A tuple index written as an integer literal: unsuffixed and within u32.
Status tuple_index(const Token& lit, uint32_t& index) {
  syntax::IntLiteral value;
  if (!syntax::int_literal(lit, value)) return error_at(lit.span, kUnsuffixed);
  if (!value.suffix.empty()) return error_at(lit.span, kUnsuffixed);
  if (value.too_large || value.value > UINT32_MAX) return error_at(lit.span, kTooLarge);
  index = static_cast<uint32_t>(value.value);
  return Status();
}

// One piece of a float's text ("0.1" -> "0", "1") as a tuple index.
bool piece_index(Text piece, uint32_t& index) {
  if (piece.empty()) return false;
  Token t;
  t.kind = TokKind::Literal;
  t.set_text(piece);
  return tuple_index(t, index).ok();
}

// `.0.1` reaches us as `.` and the float `0.1`: split it into `_0 . 1`, all with
// the float's span. False (nothing consumed) unless both pieces are indices.
bool split_float_shorthand(Cursor& c, TokenStream& out, TextArena& texts) {
  Cursor ahead = c;
  ahead.bump();  // the `.`
  const Token& lit = ahead.bump();
  const Text text = lit.text();
  size_t dot = text.view().find('.');
  if (dot == Str::npos || text.view().find('.', dot + 1) != Str::npos) return false;
  uint32_t first = 0, second = 0;
  if (!piece_index(text.substr(0, dot), first) || !piece_index(text.substr(dot + 1), second)) return false;
  c = ahead;
  push_ident(out, int_text(texts, "_", first), lit.span);
  push_punct(out, '.', false, lit.span);
  push_literal(out, int_text(texts, "", second), lit.span);
  return true;
}

// One step of parse_token_expr_in short of a group: copies or rewrites the next
// token (the dot of a shorthand, a tuple index, a piece of an invisible group),
// or returns the Open token of a group to rewrite, which is left for the caller.
// Apart from the recursion so that its frame, paid once per group of nesting,
// is small.
Result<const Token*> token_expr_step(Cursor& c, bool& at_expression_start, TokenStream& out, TextArena& texts) {
  // The end of an invisible group whose start was looked through (the format
  // literal came in one) carries nothing.
  while (c.raw_peek() != nullptr && c.raw_peek()->kind == TokKind::Close) c.raw_bump_tree();
  // An invisible group (a macro_rules fragment) is one opaque argument piece.
  if (c.raw_at_none_group()) {
    uint32_t begin = c.pos();
    c.raw_bump_tree();
    append_range(out, c.buffer(), TokRange{begin, c.pos()});
    at_expression_start = false;
    return nullptr;
  }

  if (at_expression_start && c.is_punct('.')) {
    const Token* next = c.peek(1);
    if (is_plain_ident(next)) {
      c.bump();  // drop the dot; the identifier is copied by the next step
      at_expression_start = false;
      return nullptr;
    }
    bool literal = next != nullptr && next->kind == TokKind::Literal;
    if (literal && !syntax::is_float_literal(*next)) {
      syntax::IntLiteral probe;
      if (syntax::int_literal(*next, probe)) {
        c.bump();
        const Token& lit = c.bump();
        uint32_t index = 0;
        FY_TRY(tuple_index(lit, index));
        push_ident(out, int_text(texts, "_", index), lit.span);
        at_expression_start = false;
        return nullptr;
      }
    }
    if (literal && syntax::is_float_literal(*next) && split_float_shorthand(c, out, texts)) {
      at_expression_start = false;
      return nullptr;
    }
  }

  at_expression_start = begins_expression_after(c.peek());
  for (Delim d : kRewritten) {
    if (c.is_group(d)) return c.peek();
  }
  out.push(c.bump());
  return nullptr;
}

// The error of nesting too deep, out of the recursive function below, so that
// its message's temporaries take no room in each level's frame.
Failure too_deep(SpanId span) { return failure(error_at(span, kTooDeep)); }

Status parse_token_expr_in(Cursor& c, bool at_expression_start, unsigned depth, TokenStream& out,
                           TextArena& texts) {
  while (!c.eof()) {
    FY_ASSIGN(const Token* group, token_expr_step(c, at_expression_start, out, texts));
    if (group == nullptr) continue;
    if (depth >= syntax::kMaxNesting || stack_spent(stack_floor())) return too_deep(group->span);
    Cursor inside = c.enter_group();
    TokenStream inner;
    FY_TRY(parse_token_expr_in(inside, true, depth + 1, inner, texts));
    push_group(out, group->delim, group->span, inner);
  }
  return Status();
}

}  // namespace faultry::fmt_detail

namespace faultry {

Result<TokenStream> parse_token_expr(Cursor& c, bool at_expression_start, TextArena& texts) {
  TokenStream out;
  FY_TRY(fmt_detail::parse_token_expr_in(c, at_expression_start, 0, out, texts));
  return out;
}

void trait_tokens(TokenStream& out, Trait t) {
  quote(out, kCallSite, fmt_detail::kTraitPaths[static_cast<size_t>(t)]);
}

}  // namespace faultry
