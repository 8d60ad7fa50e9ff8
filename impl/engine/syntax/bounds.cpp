// The item parser's generics and bounds (syntax/parser.hpp): generic parameters,
// where clauses and their predicates, `for<...>` binders, and bounds with their
// modifiers.
#include "syntax/parser.hpp"

namespace faultry::syntax::item_detail {

constexpr const char kGenericParam[] = "lifetime, identifier or `const`";

// ---- generics ---------------------------------------------------------------

Status Parser::generic_params(Cursor& c, uint32_t depth, Generics& g) {
  if (depth > kMaxNesting || stack_spent()) return nesting_too_deep(c);
  g.has_brackets = true;
  g.lt_tok = bump_index(c);
  const size_t mark = params_.size();
  while (!take_close_angle(c, &g.gt_tok)) {
    GenericParam p;
    FY_TRY(generic_param(c, depth, p));
    FY_TRY(angle_separator(c, &p.comma_tok));
    params_.push_back(p);
  }
  g.params = commit(params_, mark);
  return Status();
}

Status Parser::generic_param(Cursor& c, uint32_t depth, GenericParam& p) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  FY_TRY(outer_attrs(c, nullptr));
  p.attrs = range_from(c, begin);
  FY_TRY(param_head(c, p));
  if (p.kind == GenericParam::Kind::Const) {
    FY_ASSIGN(TypeId ty, type(c, depth + 1, true));
    p.bounds = item_.type(ty).range;
    FY_TRY(const_param_default(c, p));
  } else if (p.kind == GenericParam::Kind::Type) {
    if (p.has_colon) {
      const uint32_t b = range_start(c);
      if (starts_bound(c)) FY_TRY(bounds(c, depth + 1, true));
      p.bounds = range_from(c, b);
    }
    if (c.is_punct('=')) {
      const uint32_t eq = range_start(c);
      c.bump();
      FY_TRY(type(c, depth + 1, true));
      p.default_value = range_from(c, eq);
    }
  }
  p.range = range_from(c, begin);
  return Status();
}

// The start of a generic parameter: a lifetime parameter whole, `const N :` of
// a const parameter, or a type parameter's name and its `:` when written.
Status Parser::param_head(Cursor& c, GenericParam& p) {
  if (c.is_lifetime()) {
    p.kind = GenericParam::Kind::Lifetime;
    p.name_tok = bump_index(c);
    p.name = c.bump().text();
    if (c.is_punct(':')) {
      p.has_colon = true;
      p.colon_tok = bump_index(c);
      const uint32_t b = range_start(c);
      FY_TRY(lifetime_bounds(c));
      p.bounds = range_from(c, b);
    }
  } else if (c.is_ident("const")) {
    p.kind = GenericParam::Kind::Const;
    p.const_tok = bump_index(c);
    FY_ASSIGN(p.name_tok, name(c));
    p.name = buf_[p.name_tok].text();
    if (!c.is_punct(':')) return expected(c, "`:`");
    p.has_colon = true;
    p.colon_tok = bump_index(c);
  } else if (c.is_any_ident() && !is_reserved(*c.peek())) {
    p.kind = GenericParam::Kind::Type;
    p.name_tok = bump_index(c);
    p.name = buf_[p.name_tok].text();
    if (c.is_punct(':')) {
      p.has_colon = true;
      p.colon_tok = bump_index(c);
    }
  } else {
    return expected(c, kGenericParam);
  }
  return Status();
}

// `= 3`, `= -1`, `= N`, `= { 1 + 2 }` after a const parameter's type: one
// argument, up to `,` or `>`.
Status Parser::const_param_default(Cursor& c, GenericParam& p) {
  if (!c.is_punct('=')) return Status();
  const uint32_t eq = range_start(c);
  c.bump();
  if (c.eof() || c.is_punct(',') || c.is_punct('>')) return expected(c, "expression");
  while (!c.eof() && !c.is_punct(',') && !c.is_punct('>')) c.bump();
  p.default_value = range_from(c, eq);
  return Status();
}

// `'b + 'c`, possibly empty, a trailing `+` allowed.
Status Parser::lifetime_bounds(Cursor& c) {
  while (c.is_lifetime()) {
    c.bump();
    c.bump();
    if (!c.is_punct('+')) break;
    c.bump();
  }
  return Status();
}

Status Parser::where_clause(Cursor& c, uint32_t depth, Generics& g) {
  g.has_where = true;
  g.where_tok = bump_index(c);
  const size_t mark = predicates_.size();
  for (;;) {
    if (c.eof() || c.is_group(Delim::Brace) || c.is_punct(';')) break;
    uint32_t begin = range_start(c);
    FY_TRY(predicate(c, depth));
    predicates_.push_back(range_from(c, begin));
    if (!c.is_punct(',')) {
      commas_.push_back(-1);
      break;
    }
    commas_.push_back(static_cast<int32_t>(bump_index(c)));
  }
  g.predicates = commit(predicates_, mark);
  g.predicate_commas = commit(commas_, mark);
  return Status();
}

// `'a: 'b + 'c`, or `for<'x> Type: Bounds` (the bounds may be empty).
Status Parser::predicate(Cursor& c, uint32_t depth) {
  if (c.is_lifetime()) {
    c.bump();
    c.bump();
    if (!c.is_punct(':')) return expected(c, "`:`");
    c.bump();
    return lifetime_bounds(c);
  }
  if (c.is_ident("for")) FY_TRY(for_binder(c, depth + 1));
  FY_TRY(type(c, depth + 1, true));
  if (!c.is_punct(':') || c.is_op("::")) return expected(c, "`:`");
  c.bump();
  if (starts_bound(c)) FY_TRY(bounds(c, depth + 1, true));
  return Status();
}

// `for < params >`; the parameters are checked and not kept.
Status Parser::for_binder(Cursor& c, uint32_t depth) {
  if (stack_spent()) return nesting_too_deep(c);
  c.bump();
  if (!c.is_punct('<')) return expected(c, "`<`");
  Generics scratch;
  return generic_params(c, depth, scratch);
}

// `[const]`, the bracketed form of `~const`.
bool at_const_brackets(const Cursor& c) {
  if (!c.is_group(Delim::Bracket)) return false;
  Cursor look = c;
  Cursor in = look.enter_group();
  return in.is_ident("const") && in.peek(1) == nullptr;
}

bool Parser::starts_bound(const Cursor& c) const {
  const Token* t = c.peek();
  if (!t) return false;
  if (c.is_lifetime() || t->is_open(Delim::Paren) || t->is_punct('?') || t->is_punct('~') || t->is_punct('!') ||
      at_const_brackets(c)) {
    return true;
  }
  if (c.is_op("::")) return true;
  if (t->kind != TokKind::Ident) return false;
  if (!is_reserved(*t) || is_path_keyword(*t)) return true;
  return t->is_ident("for") || t->is_ident("const") || t->is_ident("use");
}

// `dyn` and `async` before a bound are the trait-object keyword and the bound
// modifier (`dyn Error`, `async Fn()`). Followed by `::`, `<` or anything that
// cannot start a bound they are 2015 names (`dyn::Tr`, `async<T>`, `x: dyn`),
// as the compiler reads them in that edition.
bool Parser::keyword_before_bound(const Cursor& c) const {
  Cursor after = c;
  after.bump();
  if (after.is_op("::") || after.is_punct('<')) return false;
  return starts_bound(after);
}

// `A + B + 'a`, a trailing `+` allowed; one bound only where `+` would be
// ambiguous (`&dyn A`).
Status Parser::bounds(Cursor& c, uint32_t depth, bool allow_plus) {
  if (depth > kMaxNesting || stack_spent()) return nesting_too_deep(c);
  for (;;) {
    FY_TRY(bound(c, depth));
    if (!allow_plus || !another_bound(c)) return Status();
  }
}

// After a bound where `+` may follow: takes a `+`, and tells whether a bound
// follows it.
bool Parser::another_bound(Cursor& c) const { return take_punct(c, '+') && starts_bound(c); }

Status Parser::bound(Cursor& c, uint32_t depth) {
  if (stack_spent()) return nesting_too_deep(c);
  FY_ASSIGN(BoundStart start, bound_start(c));
  if (start == BoundStart::Done) return Status();
  if (start == BoundStart::Paren) {
    // `(Trait)`, `(?Sized)`
    if (depth + 1 > kMaxNesting) return nesting_too_deep(c);
    Cursor inner = c.enter_group();
    FY_TRY(bound(inner, depth + 1));
    if (!inner.eof()) return fail(inner, kUnexpectedToken);
    return Status();
  }
  if (c.is_ident("for")) FY_TRY(for_binder(c, depth + 1));
  Path path;
  return path_segments(c, depth, path);
}

// The start of a bound: a lifetime and precise capturing (`use<'a, T>`) it takes
// whole (Done); a parenthesized bound it leaves (Paren); before a trait (Trait)
// it takes the modifiers `?Sized`, `!Copy`, `~const Tr`, `[const] Tr`, `const Tr`,
// `async Fn()`.
Result<Parser::BoundStart> Parser::bound_start(Cursor& c) {
  if (c.is_lifetime()) {
    c.bump();
    c.bump();
    return BoundStart::Done;
  }
  if (c.is_group(Delim::Paren)) return BoundStart::Paren;
  if (c.is_ident("use") && c.is_punct('<', 1)) {
    // Precise capturing, `use<'a, T>`: lifetimes and names only.
    c.bump();
    c.bump();
    for (;;) {
      if (c.is_punct('>')) {
        c.bump();
        return BoundStart::Done;
      }
      if (c.is_lifetime()) {
        c.bump();
        c.bump();
      } else if (c.is_any_ident()) {
        c.bump();
      } else {
        return expected(c, "lifetime or identifier");
      }
      if (c.is_punct(',')) {
        c.bump();
      } else if (!c.is_punct('>')) {
        return expected(c, "`,` or `>`");
      }
    }
  }
  for (;;) {
    if (c.is_punct('?') || c.is_punct('!')) {
      c.bump();
    } else if (at_const_brackets(c)) {
      c.bump();
    } else if (c.is_punct('~')) {
      c.bump();
      if (!c.is_ident("const")) return expected(c, "`const`");
      c.bump();
    } else if (c.is_ident("const") || (c.is_ident("async") && keyword_before_bound(c))) {
      c.bump();
    } else {
      return BoundStart::Trait;
    }
  }
}

}  // namespace faultry::syntax::item_detail
