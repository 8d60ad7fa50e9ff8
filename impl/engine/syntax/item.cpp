// The parser for one item declaration (struct, enum or union) and the three
// pieces of an implementation header cut from its generics.
//
// Recursive descent over the cursor. Every recursion (types in types, bounds in
// generic arguments, nested groups) carries a depth counter and stops with an
// error past kMaxNesting, and every recursive function checks the stack guard
// (syntax/stack.hpp) on entry, so no input can exhaust the stack. Decisions look a
// few tokens ahead at most; where a prefix could start two forms (`Item<'a> = T`
// or the type `Item<'a>`) it is parsed once and then completed either way, so
// nested input stays linear.
#include "syntax/item.hpp"
#include "syntax/stack.hpp"
#include "syntax/words.hpp"

#include <utility>

namespace faultry::syntax::item_detail {

constexpr const char kNestingTooDeep[] = "nesting too deep";
constexpr const char kUnexpectedToken[] = "unexpected token";
constexpr const char kInnerAttribute[] = "inner attributes are not permitted here";
constexpr const char kItemKind[] = "`struct`, `enum` or `union`";
constexpr const char kStructBody[] = "`where`, `{`, `(` or `;`";
constexpr const char kPtrMutability[] = "`mut` or `const` keyword in raw pointer type";
constexpr const char kGenericParam[] = "lifetime, identifier or `const`";



bool is_reserved(const Token& t) { return !t.raw && is_reserved_word(t.text_ptr, t.text_len); }
bool is_path_keyword(const Token& t) { return !t.raw && syntax::is_path_keyword(t.text()); }

// The parser's errors are returned as Failures: the recursive functions return
// them at many places, and each Error returned would take a slot of its own in
// their frames at -O0.
Failure fail(const Cursor& c, const char* message) { return failure(c.error(message)); }

// "expected X", or "unexpected end of input, expected X" where the input ran out.
Failure expected(const Cursor& c, const char* what) {
  std::string msg = c.eof() ? "unexpected end of input, expected " : "expected ";
  return failure(c.error(msg + what));
}

// Where nesting went too deep, by the count or by the stack guard: at the next
// raw token, since looking through the invisible groups ahead would report at a
// token far inside them.
Failure nesting_too_deep(const Cursor& c) {
  const Token* raw = c.raw_peek();
  return failure(error_at(raw ? raw->start_span() : c.span(), kNestingTooDeep));
}

class Parser {
 public:
  Parser(Item& item, const TokenBuffer& buf) : item_(item), buf_(buf) {}

  Status item(Cursor& c);
  Result<TypeId> type(Cursor& c, uint32_t depth, bool allow_plus, bool try_group = true);

 private:
  uint32_t index_of(const Token& t) const { return static_cast<uint32_t>(&t - buf_.toks.data()); }
  uint32_t next_index(const Cursor& c) const {
    const Token* t = c.peek();
    return t ? index_of(*t) : c.pos();
  }
  uint32_t bump_index(Cursor& c) { return index_of(c.bump()); }
  // Whether the calling function is past the stack budget of the call.
  FY_INLINE bool stack_spent() const { return faultry::stack_spent(floor_); }
  // Ranges start after the closing markers of invisible groups that ended before
  // them, and end after those that close groups opened inside them, so a range is
  // balanced wherever the input allows.
  uint32_t range_start(const Cursor& c) const;
  TokRange range_from(const Cursor& c, uint32_t begin) const;
  TypeId push(const Type& t) {
    item_.types.push_back(t);
    return static_cast<TypeId>(item_.types.size() - 1);
  }
  // The values pushed on `stack` since `mark`, moved into the item's arena. Lists
  // nest (a path's segments hold types with paths of their own), and an inner
  // list is always complete before the outer one goes on, so each stack is used
  // last in, first out.
  template <class T>
  View<T> commit(PodVector<T>& stack, size_t mark) {
    if (stack.size() == mark) return View<T>();  // most lists are empty
    View<T> list = item_.lists.copy(stack.data() + mark, stack.size() - mark);
    stack.truncate(mark);
    return list;
  }

  Status outer_attrs(Cursor& c, View<Attribute>* out);
  Status attribute_body(Cursor& inner, Attribute& a);
  TokRange visibility(Cursor& c);
  Result<uint32_t> name(Cursor& c);
  // Steps between recursive calls (see "small steps" below).
  bool take_close_angle(Cursor& c, uint32_t* close);
  Status angle_separator(Cursor& c, int32_t* comma);
  TypeId push_type(TypeKind kind, TokRange range, TypeId elem = kNoType);
  Status param_head(Cursor& c, GenericParam& p);
  Status const_param_default(Cursor& c, GenericParam& p);
  bool another_bound(Cursor& c) const;
  enum class BoundStart : uint8_t { Done, Paren, Trait };
  Result<BoundStart> bound_start(Cursor& c);
  enum class SegmentArgs : uint8_t { None, Angle, Paren, NoName };
  SegmentArgs segment_head(Cursor& c, PathSegment& seg);
  enum class ArgStart : uint8_t { Done, Type, Name, Segment };
  ArgStart arg_start(Cursor& c, GenericArg& arg, PathSegment& seg);
  enum class ArgRest : uint8_t { Done, Type, Bounds, Path };
  ArgRest arg_rest(Cursor& c, const PathSegment& seg, GenericArg& arg);
  TypeId push_path_type(Cursor& c, uint32_t begin, const Path& path);
  Result<bool> fn_param_head(Cursor& inner);
  enum class TypeStart : uint8_t { Path, Paren, Bracket, Pointer, Leaf, Qualified, BareFn, For, Bounds, End, Other };
  TypeStart type_start(const Cursor& c) const;
  TypeId leaf_type(Cursor& c, uint32_t begin);

  Status generic_params(Cursor& c, uint32_t depth, Generics& g);
  Status generic_param(Cursor& c, uint32_t depth, GenericParam& p);
  Status where_clause(Cursor& c, uint32_t depth, Generics& g);
  Status predicate(Cursor& c, uint32_t depth);
  Status lifetime_bounds(Cursor& c);
  Status for_binder(Cursor& c, uint32_t depth);
  bool starts_bound(const Cursor& c) const;
  bool keyword_before_bound(const Cursor& c) const;
  Status bounds(Cursor& c, uint32_t depth, bool allow_plus);
  Status bound(Cursor& c, uint32_t depth);
  Status path_segments(Cursor& c, uint32_t depth, Path& path);
  Status push_path_segments(Cursor& c, uint32_t depth);
  Status path_segment(Cursor& c, uint32_t depth, PathSegment& seg);
  Status angle_args(Cursor& c, uint32_t depth, PathSegment& seg);
  Status generic_arg(Cursor& c, uint32_t depth, GenericArg& arg);
  bool at_const_arg(const Cursor& c) const;
  void const_arg(Cursor& c);
  Result<TypeId> segment_path_type(Cursor& c, uint32_t depth, uint32_t begin, const PathSegment& first);
  Status paren_args(Cursor& c, uint32_t depth, PathSegment& seg);
  Result<TypeId> path_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin, const Path& path);
  Result<TypeId> plus_bounds(Cursor& c, uint32_t depth, uint32_t begin);
  Result<TypeId> group_type(Cursor& c, uint32_t depth, bool allow_plus);
  Result<TypeId> paren_type(Cursor& c, uint32_t depth, bool allow_plus);
  Result<TypeId> bracket_type(Cursor& c, uint32_t depth);
  Result<TypeId> qualified_path_type(Cursor& c, uint32_t depth);
  Result<TypeId> bare_fn_type(Cursor& c, uint32_t depth, uint32_t begin);
  Result<TypeId> pointer_type(Cursor& c, uint32_t depth, uint32_t begin);
  Result<TypeId> for_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin);
  Result<TypeId> bounds_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin);
  Status fields(Cursor& c, bool named, View<Field>& out);
  Status variants(Cursor& c, View<Variant>& out);
  Status discriminant(Cursor& c);

  Item& item_;
  const TokenBuffer& buf_;
  // The stack guard's floor, read once for the whole parse.
  const uintptr_t floor_ = stack_floor();
  // The lists being built, one stack per kind of node.
  PodVector<Attribute> attrs_;
  PodVector<GenericParam> params_;
  PodVector<TokRange> predicates_;
  PodVector<int32_t> commas_;
  PodVector<PathSegment> segments_;
  PodVector<GenericArg> args_;
  PodVector<TypeId> type_ids_;
  PodVector<Field> fields_;
  PodVector<Variant> variants_;
};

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

// ---- attributes, visibility, names ------------------------------------------

// `# [ path ]`, `# [ path (...) ]`, `# [ path = value ]`; `out` may be null when
// the attributes are only stepped over.
Status Parser::outer_attrs(Cursor& c, View<Attribute>* out) {
  const size_t mark = attrs_.size();
  while (c.is_punct('#')) {
    if (c.is_punct('!', 1)) return fail(c, kInnerAttribute);
    if (!c.is_group(Delim::Bracket, 1)) {
      Cursor after = c;
      after.bump();
      return expected(after, "`[`");
    }
    Attribute a;
    a.range.begin = range_start(c);
    c.bump();
    Cursor inner = c.enter_group();
    a.range = range_from(c, a.range.begin);
    FY_TRY(attribute_body(inner, a));
    if (out) attrs_.push_back(a);
  }
  if (out) *out = commit(attrs_, mark);
  return Status();
}

Status Parser::attribute_body(Cursor& inner, Attribute& a) {
  uint32_t begin = range_start(inner);
  a.path_first = next_index(inner);
  bool leading_colon = false;
  if (inner.is_op("::")) {
    inner.bump_op("::");
    leading_colon = true;
  }
  size_t segments = 0;
  for (;;) {
    if (!inner.is_any_ident()) return expected(inner, "identifier");
    const Token& id = inner.bump();
    if (segments++ == 0) a.ident = id.text();
    if (!(inner.is_op("::") && inner.is_any_ident(2))) break;
    inner.bump_op("::");
  }
  a.path = range_from(inner, begin);
  a.single_ident = !leading_colon && segments == 1;
  if (!a.single_ident) a.ident = Text();
  if (inner.eof()) {
    a.args = Attribute::Args::None;
    return Status();
  }
  if (inner.is_punct('=')) {
    a.args = Attribute::Args::NameValue;
    a.args_tok = bump_index(inner);
    if (inner.eof()) return expected(inner, "expression");
    a.value = TokRange{inner.pos(), inner.end()};
    return Status();
  }
  const Token* t = inner.peek();
  if (t->kind == TokKind::Open) {
    a.args = Attribute::Args::List;
    a.args_tok = bump_index(inner);
    if (!inner.eof()) return fail(inner, kUnexpectedToken);
    return Status();
  }
  return fail(inner, kUnexpectedToken);
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`. A parenthesized
// group after `pub` is anything else (the tuple type of a tuple field) otherwise.
TokRange Parser::visibility(Cursor& c) {
  if (!c.is_ident("pub")) return TokRange{c.pos(), c.pos()};
  uint32_t begin = range_start(c);
  c.bump();
  if (c.is_group(Delim::Paren)) {
    Cursor look = c;
    Cursor in = look.enter_group();
    bool restriction =
        in.is_ident("in") ||
        ((in.is_ident("crate") || in.is_ident("self") || in.is_ident("super")) && in.peek(1) == nullptr);
    if (restriction) c.bump();
  }
  return range_from(c, begin);
}

Result<uint32_t> Parser::name(Cursor& c) {
  const Token* t = c.peek();
  if (!t || t->kind != TokKind::Ident || is_reserved(*t)) return expected(c, "identifier");
  return bump_index(c);
}

// ---- small steps between recursive calls -------------------------------------
//
// A recursive function's frame is paid once per level of nesting, and at -O0
// (the way the engine ships with clang) each cursor test inlined into a
// function keeps stack slots of its own for the whole call. So the tests and
// the tokens taken between two recursive calls sit in these helpers, whose
// frames are gone before the recursion goes on: the recursive functions below
// hold little more than their calls. With clang 14 -O0 a level of `Box<T>` takes
// 1.0 KB instead of 3.5 KB, one of `Box<dyn A<B = T>>` 3.9 KB instead of 14 KB;
// the calls cost 0.5% of the engine's instructions (g++ -Og: 0.9%; callgrind,
// 1,000 generated types).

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

// ---- paths ------------------------------------------------------------------

// `::a::b<C>::d`: a leading `::` and one or more segments.
Status Parser::path_segments(Cursor& c, uint32_t depth, Path& path) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  if (c.is_op("::")) {
    c.bump_op("::");
    path.leading_colon = true;
  }
  const size_t mark = segments_.size();
  FY_TRY(push_path_segments(c, depth));
  path.segments = commit(segments_, mark);
  path.range = range_from(c, begin);
  return Status();
}

// `a::b<C>::d`, one or more segments onto the segment stack.
Status Parser::push_path_segments(Cursor& c, uint32_t depth) {
  if (stack_spent()) return nesting_too_deep(c);
  do {
    PathSegment seg;
    FY_TRY(path_segment(c, depth, seg));
    segments_.push_back(seg);
  } while (take_path_separator(c));
  return Status();
}

// `ident`, `ident<args>`, `ident::<args>`, `ident(A, B) -> C`.
Status Parser::path_segment(Cursor& c, uint32_t depth, PathSegment& seg) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  const SegmentArgs args = segment_head(c, seg);
  if (args == SegmentArgs::NoName) return expected(c, "identifier");
  if (args == SegmentArgs::Angle) {
    FY_TRY(angle_args(c, depth, seg));
  } else if (args == SegmentArgs::Paren) {
    FY_TRY(paren_args(c, depth, seg));
  }
  seg.range = range_from(c, begin);
  return Status();
}

// A segment's name (NoName when there is none), and the arguments that follow
// it: `<`, or `::<` (whose `::` it takes), starts angle arguments, a
// parenthesized group those of `Fn(A) -> B`. A plain value rather than a Result:
// each segment passes here, and a Result costs a few calls at -O0.
Parser::SegmentArgs Parser::segment_head(Cursor& c, PathSegment& seg) {
  const Token* t = c.peek();
  if (!t || t->kind != TokKind::Ident || (is_reserved(*t) && !is_path_keyword(*t))) return SegmentArgs::NoName;
  seg.ident_tok = bump_index(c);
  seg.ident = t->text();
  if (c.is_punct('<')) return SegmentArgs::Angle;
  if (c.is_op("::") && c.is_punct('<', 2)) {
    c.bump_op("::");
    seg.turbofish = true;
    return SegmentArgs::Angle;
  }
  if (c.is_group(Delim::Paren)) return SegmentArgs::Paren;
  return SegmentArgs::None;
}

Status Parser::angle_args(Cursor& c, uint32_t depth, PathSegment& seg) {
  if (depth + 1 > kMaxNesting || stack_spent()) return nesting_too_deep(c);
  seg.args = PathSegment::Args::Angle;
  c.bump();
  const size_t mark = args_.size();
  while (!take_close_angle(c, nullptr)) {
    GenericArg arg;
    FY_TRY(generic_arg(c, depth + 1, arg));
    args_.push_back(arg);
    FY_TRY(angle_separator(c, nullptr));
  }
  seg.angle = commit(args_, mark);
  return Status();
}

// A const argument: `{ expr }`, a literal, `-1`, `true`, `false`.
bool Parser::at_const_arg(const Cursor& c) const {
  return c.is_group(Delim::Brace) || c.is_literal() || (c.is_punct('-') && c.is_literal(1)) ||
         c.is_ident("true") || c.is_ident("false");
}

void Parser::const_arg(Cursor& c) {
  if (c.is_punct('-')) c.bump();
  c.bump();
}

Status Parser::generic_arg(Cursor& c, uint32_t depth, GenericArg& arg) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  PathSegment seg;
  const ArgStart start = arg_start(c, arg, seg);
  if (start == ArgStart::Type) {
    arg.kind = GenericArg::Kind::Type;
    FY_ASSIGN(arg.type, type(c, depth, true));
  } else if (start != ArgStart::Done) {
    // `Item = T`, `Item: Bound`, `Item<'a> = T`, or a type that starts with a
    // path segment. The segment is parsed once and reused for the type.
    if (start == ArgStart::Segment) FY_TRY(path_segment(c, depth, seg));
    const ArgRest rest = arg_rest(c, seg, arg);
    if (rest == ArgRest::Type) {
      FY_ASSIGN(arg.type, type(c, depth, true));
    } else if (rest == ArgRest::Bounds) {
      if (starts_bound(c)) FY_TRY(bounds(c, depth, true));
    } else if (rest == ArgRest::Path) {
      FY_ASSIGN(arg.type, segment_path_type(c, depth, begin, seg));
    }
  }
  arg.range = range_from(c, begin);
  return Status();
}

// The start of a generic argument: a lifetime or a const argument it takes
// whole (Done); an associated name before `=` or `:` it takes into `seg`
// (Name); a name before `<` is a segment to parse next (Segment: `Item<'a> = T`,
// or the type `Vec<T>`); anything else is a type (Type).
Parser::ArgStart Parser::arg_start(Cursor& c, GenericArg& arg, PathSegment& seg) {
  if (c.is_lifetime()) {
    arg.kind = GenericArg::Kind::Lifetime;
    c.bump();
    arg.name = c.bump().text();
    return ArgStart::Done;
  }
  if (at_const_arg(c)) {
    arg.kind = GenericArg::Kind::Const;
    const_arg(c);
    return ArgStart::Done;
  }
  if (!c.is_any_ident() || c.raw_at_none_group()) return ArgStart::Type;
  const Token* t = c.peek();
  const bool assoc_name = !is_reserved(*t) || t->raw;
  if (assoc_name && (c.is_punct('=', 1) || (c.is_punct(':', 1) && !c.is_punct(':', 2)))) {
    seg.ident = t->text();
    seg.ident_tok = bump_index(c);
    return ArgStart::Name;
  }
  return assoc_name && c.is_punct('<', 1) ? ArgStart::Segment : ArgStart::Type;
}

// What follows an associated name or a first segment: `= 3` it takes whole
// (Done), `=` before a type (Type), `:` before bounds (Bounds); anything else
// continues a path type (Path).
Parser::ArgRest Parser::arg_rest(Cursor& c, const PathSegment& seg, GenericArg& arg) {
  if (c.is_punct('=')) {
    arg.name = seg.ident;
    c.bump();
    if (at_const_arg(c)) {
      arg.kind = GenericArg::Kind::AssocConst;
      const_arg(c);
      return ArgRest::Done;
    }
    arg.kind = GenericArg::Kind::AssocType;
    return ArgRest::Type;
  }
  if (c.is_punct(':') && !c.is_op("::")) {
    arg.name = seg.ident;
    arg.kind = GenericArg::Kind::Constraint;
    c.bump();
    return ArgRest::Bounds;
  }
  arg.kind = GenericArg::Kind::Type;
  return ArgRest::Path;
}

// A path type whose first segment has been parsed: `Vec<T>` or `a<T>::B`.
Result<TypeId> Parser::segment_path_type(Cursor& c, uint32_t depth, uint32_t begin, const PathSegment& first) {
  if (stack_spent()) return nesting_too_deep(c);
  Path path;
  const size_t mark = segments_.size();
  segments_.push_back(first);
  if (take_path_separator(c)) FY_TRY(push_path_segments(c, depth));
  path.segments = commit(segments_, mark);
  path.range = range_from(c, begin);
  return path_type(c, depth, true, begin, path);
}

// `(A, B) -> C` after a segment name, as in `Fn(A, B) -> C`.
Status Parser::paren_args(Cursor& c, uint32_t depth, PathSegment& seg) {
  if (depth + 1 > kMaxNesting || stack_spent()) return nesting_too_deep(c);
  seg.args = PathSegment::Args::Paren;
  Cursor inner = c.enter_group();
  const size_t mark = type_ids_.size();
  bool more = !inner.eof();
  while (more) {
    FY_ASSIGN(TypeId input, type(inner, depth + 1, true));
    type_ids_.push_back(input);
    FY_ASSIGN(more, list_goes_on(inner));
  }
  seg.inputs = commit(type_ids_, mark);
  if (take_arrow(c)) {
    FY_ASSIGN(seg.output, type(c, depth + 1, false));
  }
  return Status();
}

// ---- types ------------------------------------------------------------------

// A parsed path as a type: a plain path, a macro `m!(...)`, or the first bound of
// a bare trait object `Error + Send`.
Result<TypeId> Parser::path_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin, const Path& path) {
  if (stack_spent()) return nesting_too_deep(c);
  const TypeId id = push_path_type(c, begin, path);
  if (allow_plus && c.is_punct('+')) return plus_bounds(c, depth, begin);
  return id;
}

// The type of a plain path or of a macro call (whose `!` and group it takes).
TypeId Parser::push_path_type(Cursor& c, uint32_t begin, const Path& path) {
  bool plain = true;
  for (const PathSegment& s : path.segments) plain = plain && s.args == PathSegment::Args::None;
  Type t;
  if (plain && c.is_punct('!') &&
      (c.is_group(Delim::Paren, 1) || c.is_group(Delim::Bracket, 1) || c.is_group(Delim::Brace, 1))) {
    c.bump();
    c.bump();
    t.kind = TypeKind::Macro;
  } else {
    t.kind = TypeKind::Path;
  }
  t.path = path;
  t.range = range_from(c, begin);
  return push(t);
}

// The rest of a trait object whose first bound has been parsed: `+ B + 'a`.
Result<TypeId> Parser::plus_bounds(Cursor& c, uint32_t depth, uint32_t begin) {
  if (stack_spent()) return nesting_too_deep(c);
  c.bump();
  if (starts_bound(c)) FY_TRY(bounds(c, depth + 1, true));
  return push_type(TypeKind::TraitObject, range_from(c, begin));
}

// An invisible group around a type, as `$t:ty` leaves it. An empty group, or one
// that holds more than one type (`$p:path` followed by `::X`), is read as if the
// group were not there. A failure inside is the answer: reading the same tokens
// again through the group would fail the same way, and only slower.
Result<TypeId> Parser::group_type(Cursor& c, uint32_t depth, bool allow_plus) {
  if (stack_spent()) return nesting_too_deep(c);
  Cursor trial = c;
  size_t mark = item_.types.size();
  uint32_t begin = trial.pos();
  Cursor inner = trial.enter_none_group();
  if (inner.eof()) return type(c, depth, allow_plus, false);
  Result<TypeId> elem = type(inner, depth + 1, true);
  if (!elem.ok()) return elem;
  if (inner.eof()) {
    c = trial;
    TypeId id = push_type(TypeKind::Group, TokRange{begin, c.pos()}, elem.value());
    if (allow_plus && c.is_punct('+')) return plus_bounds(c, depth, begin);
    return id;
  }
  item_.types.resize(mark);
  return type(c, depth, allow_plus, false);
}

// `()`, `(T,)`, `(A, B)`, or the parenthesized `(T)`.
Result<TypeId> Parser::paren_type(Cursor& c, uint32_t depth, bool allow_plus) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  Cursor inner = c.enter_group();
  Type t;
  t.kind = TypeKind::Tuple;
  if (!inner.eof()) {
    FY_ASSIGN(TypeId first, type(inner, depth + 1, true));
    if (inner.eof()) {
      t.kind = TypeKind::Paren;
      t.elem = first;
    } else {
      const size_t mark = type_ids_.size();
      type_ids_.push_back(first);
      FY_ASSIGN(bool more, list_goes_on(inner));
      while (more) {
        FY_ASSIGN(TypeId next, type(inner, depth + 1, true));
        type_ids_.push_back(next);
        FY_ASSIGN(more, list_goes_on(inner));
      }
      t.elems = commit(type_ids_, mark);
    }
  }
  t.range = range_from(c, begin);
  const bool paren = t.kind == TypeKind::Paren;
  const TypeId id = push(t);
  // `(Trait) + Send`: a parenthesized first bound of a trait object.
  if (paren && allow_plus && c.is_punct('+')) return plus_bounds(c, depth, begin);
  return id;
}

// What follows the element type inside `[...]`: nothing (a slice), or `;` and
// the length, which it takes (an array).
Result<TypeKind> slice_or_array(Cursor& inner) {
  if (inner.eof()) return TypeKind::Slice;
  if (!inner.is_punct(';')) return expected(inner, "`;`");
  inner.bump();
  if (inner.eof()) return expected(inner, "expression");
  return TypeKind::Array;
}

// `[T]` or `[T; N]`, the length being any tokens up to the closing bracket.
Result<TypeId> Parser::bracket_type(Cursor& c, uint32_t depth) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  Cursor inner = c.enter_group();
  FY_ASSIGN(TypeId elem, type(inner, depth + 1, true));
  FY_ASSIGN(TypeKind kind, slice_or_array(inner));
  return push_type(kind, range_from(c, begin), elem);
}

// `as` and a leading `::` of the trait in `<T as ::Tr>`, when written.
bool take_qself_as(Cursor& c, Path& path) {
  if (!c.is_ident("as")) return false;
  c.bump();
  if (c.is_op("::")) {
    c.bump_op("::");
    path.leading_colon = true;
  }
  return true;
}

// The `>::` after the qualified self and its trait.
Status qself_end(Cursor& c) {
  if (!c.is_punct('>')) return expected(c, "`>`");
  c.bump();
  if (!c.is_op("::")) return expected(c, "`::`");
  c.bump_op("::");
  return Status();
}

// `<T as Tr>::X`, `<T>::X`: the trait's segments and the ones after `::` form
// one path, whose range is the whole type.
Result<TypeId> Parser::qualified_path_type(Cursor& c, uint32_t depth) {
  if (stack_spent()) return nesting_too_deep(c);
  const uint32_t begin = range_start(c);
  c.bump();
  Type t;
  t.kind = TypeKind::Path;
  FY_ASSIGN(t.qself, type(c, depth + 1, true));
  // The trait's segments and those after `>::` are one list.
  const size_t mark = segments_.size();
  if (take_qself_as(c, t.path)) FY_TRY(push_path_segments(c, depth + 1));
  FY_TRY(qself_end(c));
  FY_TRY(push_path_segments(c, depth + 1));
  t.path.segments = commit(segments_, mark);
  t.range = range_from(c, begin);
  t.path.range = t.range;
  return push(t);
}

// `unsafe extern "C" fn`, up to the parameters' group.
Status bare_fn_head(Cursor& c) {
  if (c.is_ident("unsafe")) c.bump();
  if (c.is_ident("extern")) {
    c.bump();
    if (c.is_literal()) c.bump();
  }
  if (!c.is_ident("fn")) return expected(c, "`fn`");
  c.bump();
  if (!c.is_group(Delim::Paren)) return expected(c, "`(`");
  return Status();
}

// `unsafe extern "C" fn(x: A, ...) -> B`, after an optional `for<...>` binder.
Result<TypeId> Parser::bare_fn_type(Cursor& c, uint32_t depth, uint32_t begin) {
  if (stack_spent()) return nesting_too_deep(c);
  FY_TRY(bare_fn_head(c));
  Cursor inner = c.enter_group();
  bool more = !inner.eof();
  while (more) {
    FY_ASSIGN(bool typed, fn_param_head(inner));
    if (typed) FY_TRY(type(inner, depth + 1, true));
    FY_ASSIGN(more, list_goes_on(inner));
  }
  if (take_arrow(c)) FY_TRY(type(c, depth + 1, false));
  return push_type(TypeKind::BareFn, range_from(c, begin));
}

// The start of a parameter of a function pointer: its attributes and a name
// (`x: T`, `_: T`; `mut x: T` is not allowed here), or the `...` of a variadic
// one; true when a type follows.
Result<bool> Parser::fn_param_head(Cursor& inner) {
  FY_TRY(outer_attrs(inner, nullptr));
  if (inner.is_op("...")) {
    inner.bump_op("...");
    return false;
  }
  if (inner.is_any_ident() && inner.is_punct(':', 1) && !inner.is_punct(':', 2)) {
    inner.bump();
    inner.bump();
  }
  if (inner.is_op("...")) {
    inner.bump_op("...");
    return false;
  }
  return true;
}

// Whether `t` (an identifier) may be one of the words type() tests before a path:
// `_`, `fn`, `unsafe`, `extern`, `for`, `dyn`, `impl`. Raw identifiers never are.
bool may_begin_type_keyword(const Token& t) {
  if (t.raw || t.text_len == 0) return false;
  switch (t.text_ptr[0]) {
    case '_':
    case 'd':
    case 'e':
    case 'f':
    case 'i':
    case 'u':
      return true;
    default:
      return false;
  }
}

Result<TypeId> Parser::type(Cursor& c, uint32_t depth, bool allow_plus, bool try_group) {
  if (depth > kMaxNesting || stack_spent()) return nesting_too_deep(c);
  if (try_group && c.raw_at_none_group()) return group_type(c, depth, allow_plus);
  const uint32_t begin = range_start(c);
  switch (type_start(c)) {
    case TypeStart::Path: {
      Path path;
      FY_TRY(path_segments(c, depth, path));
      return path_type(c, depth, allow_plus, begin, path);
    }
    case TypeStart::Paren:
      return paren_type(c, depth, allow_plus);
    case TypeStart::Bracket:
      return bracket_type(c, depth);
    case TypeStart::Pointer:
      return pointer_type(c, depth, begin);
    case TypeStart::Leaf:
      return leaf_type(c, begin);
    case TypeStart::Qualified:
      return qualified_path_type(c, depth);
    case TypeStart::BareFn:
      return bare_fn_type(c, depth, begin);
    case TypeStart::For:
      return for_type(c, depth, allow_plus, begin);
    case TypeStart::Bounds:
      return bounds_type(c, depth, allow_plus, begin);
    case TypeStart::End:
      return expected(c, "type");
    case TypeStart::Other:
      break;
  }
  return fail(c, "expected type");
}

// Which form the type at the cursor takes, from its first token.
Parser::TypeStart Parser::type_start(const Cursor& c) const {
  const Token* t = c.peek();
  if (!t) return TypeStart::End;
  if (t->kind == TokKind::Ident && !may_begin_type_keyword(*t)) {
    // The common type, a path: none of the keyword tests below can match.
    return is_reserved(*t) && !is_path_keyword(*t) ? TypeStart::Other : TypeStart::Path;
  }
  if (t->is_open(Delim::Paren)) return TypeStart::Paren;
  if (t->is_open(Delim::Bracket)) return TypeStart::Bracket;
  if (t->is_punct('&') || t->is_punct('*')) return TypeStart::Pointer;
  if (t->is_punct('!') || t->is_punct('_') || t->is_ident("_")) return TypeStart::Leaf;
  if (t->is_punct('<')) return TypeStart::Qualified;
  if (t->is_ident("fn") || t->is_ident("unsafe") || t->is_ident("extern")) return TypeStart::BareFn;
  if (t->is_ident("for")) return TypeStart::For;
  if ((t->is_ident("dyn") && keyword_before_bound(c)) || t->is_ident("impl")) return TypeStart::Bounds;
  if ((t->kind == TokKind::Ident && (!is_reserved(*t) || is_path_keyword(*t))) || c.is_op("::")) {
    return TypeStart::Path;
  }
  return TypeStart::Other;
}

// `&'a mut` or `*const` before the element type.
Status pointer_head(Cursor& c, Type& ty) {
  if (c.bump().is_punct('&')) {
    ty.kind = TypeKind::Reference;
    if (c.is_lifetime()) {
      c.bump();
      ty.has_lifetime = true;
      ty.lifetime = c.bump().text();
    }
    if (c.is_ident("mut")) {
      c.bump();
      ty.mut_ = true;
    }
    return Status();
  }
  ty.kind = TypeKind::Ptr;
  if (c.is_ident("mut")) {
    ty.mut_ = true;
  } else if (!c.is_ident("const")) {
    return expected(c, kPtrMutability);
  }
  c.bump();
  return Status();
}

// `&'a mut T`, `*const T`, `*mut T`.
Result<TypeId> Parser::pointer_type(Cursor& c, uint32_t depth, uint32_t begin) {
  if (stack_spent()) return nesting_too_deep(c);
  Type ty;
  FY_TRY(pointer_head(c, ty));
  FY_ASSIGN(ty.elem, type(c, depth + 1, false));
  ty.range = range_from(c, begin);
  return push(ty);
}

// `!` or `_`.
TypeId Parser::leaf_type(Cursor& c, uint32_t begin) {
  const TypeKind kind = c.bump().is_punct('!') ? TypeKind::Never : TypeKind::Infer;
  return push_type(kind, range_from(c, begin));
}

// `for<'a> fn(&'a u8)`, or the bound `for<'a> Tr<'a>` of a bare trait object.
Result<TypeId> Parser::for_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin) {
  if (stack_spent()) return nesting_too_deep(c);
  FY_TRY(for_binder(c, depth + 1));
  if (c.is_ident("fn") || c.is_ident("unsafe") || c.is_ident("extern")) return bare_fn_type(c, depth, begin);
  Path path;
  FY_TRY(path_segments(c, depth + 1, path));
  if (allow_plus && c.is_punct('+')) return plus_bounds(c, depth, begin);
  return push_type(TypeKind::TraitObject, range_from(c, begin));
}

// `dyn A + B`, `impl A + B`.
Result<TypeId> Parser::bounds_type(Cursor& c, uint32_t depth, bool allow_plus, uint32_t begin) {
  if (stack_spent()) return nesting_too_deep(c);
  const TypeKind kind = c.bump().is_ident("dyn") ? TypeKind::TraitObject : TypeKind::ImplTrait;
  FY_TRY(bounds(c, depth + 1, allow_plus));
  return push_type(kind, range_from(c, begin));
}

// ---- bodies -----------------------------------------------------------------

// The fields of a braced (`named`) or a tuple body.
Status Parser::fields(Cursor& c, bool named, View<Field>& out) {
  const size_t mark = fields_.size();
  while (!c.eof()) {
    Field f;
    uint32_t begin = range_start(c);
    FY_TRY(outer_attrs(c, &f.attrs));
    visibility(c);
    if (named) {
      f.named = true;
      FY_ASSIGN(f.ident_tok, name(c));
      if (!c.is_punct(':') || c.is_op("::")) return expected(c, "`:`");
      c.bump();
    }
    FY_ASSIGN(f.ty, type(c, 1, true));
    f.range = range_from(c, begin);
    fields_.push_back(f);
    if (c.eof()) break;
    if (!c.is_punct(',')) return expected(c, "`,`");
    c.bump();
  }
  out = commit(fields_, mark);
  return Status();
}

Status Parser::variants(Cursor& c, View<Variant>& out) {
  const size_t mark = variants_.size();
  while (!c.eof()) {
    Variant v;
    uint32_t begin = range_start(c);
    FY_TRY(outer_attrs(c, &v.attrs));
    visibility(c);  // accepted, as the compiler's parser does, and ignored
    FY_ASSIGN(v.ident_tok, name(c));
    if (c.is_group(Delim::Brace)) {
      v.fields_kind = FieldsKind::Named;
      Cursor inner = c.enter_group();
      FY_TRY(fields(inner, true, v.fields));
    } else if (c.is_group(Delim::Paren)) {
      v.fields_kind = FieldsKind::Unnamed;
      Cursor inner = c.enter_group();
      FY_TRY(fields(inner, false, v.fields));
    }
    if (c.is_punct('=')) {
      uint32_t eq = range_start(c);
      FY_TRY(discriminant(c));
      v.discriminant = range_from(c, eq);
    }
    v.range = range_from(c, begin);
    variants_.push_back(v);
    if (c.eof()) break;
    if (!c.is_punct(',')) return expected(c, "`,`");
    c.bump();
  }
  out = commit(variants_, mark);
  return Status();
}

// `= expr` up to the next comma outside any group or turbofish `::<A, B>`.
Status Parser::discriminant(Cursor& c) {
  c.bump();
  if (c.eof() || c.is_punct(',')) return expected(c, "expression");
  uint32_t angles = 0;
  while (!c.eof()) {
    if (angles == 0 && c.is_punct(',')) break;
    if (c.is_op("::") && c.is_punct('<', 2)) {
      c.bump_op("::<");
      ++angles;
    } else if (angles > 0 && c.is_op("->")) {
      c.bump_op("->");
    } else {
      if (angles > 0 && c.is_punct('<')) ++angles;
      if (angles > 0 && c.is_punct('>')) --angles;
      c.bump();
    }
  }
  return Status();
}

Status Parser::item(Cursor& c) {
  item_.range.begin = 0;
  FY_TRY(outer_attrs(c, &item_.attrs));
  item_.vis = visibility(c);
  if (c.is_ident("struct")) {
    item_.kind = ItemKind::Struct;
  } else if (c.is_ident("enum")) {
    item_.kind = ItemKind::Enum;
  } else if (c.is_ident("union") && c.is_any_ident(1)) {
    item_.kind = ItemKind::Union;
  } else {
    return expected(c, kItemKind);
  }
  item_.kind_tok = bump_index(c);
  FY_ASSIGN(item_.ident_tok, name(c));
  Generics& g = item_.generics;
  if (c.is_punct('<')) FY_TRY(generic_params(c, 0, g));
  bool tuple = false;
  if (item_.kind == ItemKind::Struct && c.is_group(Delim::Paren)) {
    tuple = true;
    item_.fields_kind = FieldsKind::Unnamed;
    Cursor inner = c.enter_group();
    FY_TRY(fields(inner, false, item_.fields));
  }
  if (c.is_ident("where")) FY_TRY(where_clause(c, 0, g));
  if (tuple) {
    if (!c.is_punct(';')) return expected(c, g.has_where ? "`;`" : "`where` or `;`");
    c.bump();
  } else if (item_.kind == ItemKind::Enum) {
    if (!c.is_group(Delim::Brace)) return expected(c, "`{`");
    Cursor inner = c.enter_group();
    FY_TRY(variants(inner, item_.variants));
  } else if (c.is_group(Delim::Brace)) {
    item_.fields_kind = FieldsKind::Named;
    Cursor inner = c.enter_group();
    FY_TRY(fields(inner, true, item_.fields));
  } else if (item_.kind == ItemKind::Struct && c.is_punct(';')) {
    item_.fields_kind = FieldsKind::Unit;
    c.bump();
  } else {
    if (item_.kind == ItemKind::Union) return expected(c, "`{`");
    return expected(c, g.has_where ? "`{` or `;`" : kStructBody);
  }
  if (!c.eof()) return fail(c, kUnexpectedToken);
  item_.range = TokRange{0, buf_.size()};
  return Status();
}

}  // namespace faultry::syntax::item_detail

namespace faultry::syntax {

Result<Item> parse_item(const TokenBuffer& buf) {
  StackScope stack;
  Item item;
  item.buf = &buf;
  item_detail::Parser parser(item, buf);
  Cursor c(&buf);
  FY_TRY(parser.item(c));
  return item;
}

Result<TypeId> parse_type(Item& item, Cursor& c) {
  if (item.buf == nullptr) item.buf = &c.buffer();
  item_detail::Parser parser(item, c.buffer());
  return parser.type(c, 0, true);
}

void impl_generics(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  if (g.params.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.lt_tok]);
  for (const GenericParam& p : g.params) {
    append_range(out, b, p.attrs);
    switch (p.kind) {
      case GenericParam::Kind::Lifetime: {
        uint32_t end = !p.bounds.empty() ? p.bounds.end : p.has_colon ? p.colon_tok : p.name_tok + 2;
        append_range(out, b, TokRange{p.name_tok, end});
        break;
      }
      case GenericParam::Kind::Type:
        out.push(b[p.name_tok]);
        if (!p.bounds.empty()) {
          out.push(b[p.colon_tok]);
          append_range(out, b, p.bounds);
        }
        break;
      case GenericParam::Kind::Const:
        append_range(out, b, TokRange{p.const_tok, p.bounds.end});
        break;
    }
    if (p.comma_tok >= 0) out.push(b[static_cast<uint32_t>(p.comma_tok)]);
  }
  out.push(b[g.gt_tok]);
  out.toks.back().joint = false;  // what follows is not the user's
}

void ty_generics(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  if (g.params.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.lt_tok]);
  for (const GenericParam& p : g.params) {
    out.push(b[p.name_tok]);
    if (p.kind == GenericParam::Kind::Lifetime) out.push(b[p.name_tok + 1]);
    if (p.comma_tok >= 0) out.push(b[static_cast<uint32_t>(p.comma_tok)]);
  }
  out.push(b[g.gt_tok]);
  out.toks.back().joint = false;
}

void where_clause(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  if (g.predicates.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.where_tok]);
  for (size_t i = 0; i < g.predicates.size(); ++i) {
    append_range(out, b, g.predicates[i]);
    int32_t comma = i < g.predicate_commas.size() ? g.predicate_commas[i] : -1;
    if (comma >= 0) out.push(b[static_cast<uint32_t>(comma)]);
  }
}

bool has_type_params(const Item& item) {
  for (const GenericParam& p : item.generics.params) {
    if (p.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

}  // namespace faultry::syntax
