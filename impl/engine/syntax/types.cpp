// The item parser's paths and types (syntax/parser.hpp): path segments and their
// generic arguments, and every form of type, qualified paths, function pointers
// and trait objects included.
#include "syntax/parser.hpp"

namespace faultry::syntax::item_detail {

constexpr const char kPtrMutability[] = "`mut` or `const` keyword in raw pointer type";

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

}  // namespace faultry::syntax::item_detail
