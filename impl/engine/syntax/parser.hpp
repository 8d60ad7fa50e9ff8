// The item parser's private header, included by its four files and nothing
// outside syntax/: the Parser class and what its parts share.
//   syntax/parser.cpp  errors, token ranges, the small steps between recursive calls
//   syntax/item.cpp    the item: attributes, visibility, names, bodies; the entry points
//   syntax/bounds.cpp  generic parameters, where clauses, bounds
//   syntax/types.cpp   paths and types
// In the builds the derive ships, the four are one translation unit (through
// syntax/unit.cc), so a call from one part into another is the call it was when
// they were one file.
//
// Recursive descent over the cursor. Every recursion (types in types, bounds in
// generic arguments, nested groups) carries a depth counter and stops with an
// error past kMaxNesting, and every recursive function checks the stack guard
// (syntax/stack.hpp) on entry, so no input can exhaust the stack. Decisions look a
// few tokens ahead at most; where a prefix could start two forms (`Item<'a> = T`
// or the type `Item<'a>`) it is parsed once and then completed either way, so
// nested input stays linear.
#pragma once

#include <stdint.h>

#include "syntax/item.hpp"
#include "syntax/stack.hpp"

namespace faultry::syntax::item_detail {

constexpr const char kUnexpectedToken[] = "unexpected token";

// Reserved words and path keywords (`self`, `super`, `crate`, `Self`); a raw
// identifier is neither.
bool is_reserved(const Token& t);
bool is_path_keyword(const Token& t);

// The parser's errors (syntax/parser.cpp).
Failure fail(const Cursor& c, const char* message);
Failure expected(const Cursor& c, const char* what);
Failure nesting_too_deep(const Cursor& c);

// Small steps between recursive calls that need no parser (syntax/parser.cpp).
bool take_punct(Cursor& c, char ch);
bool take_arrow(Cursor& c);
bool take_path_separator(Cursor& c);
Result<bool> list_goes_on(Cursor& inner);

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
  // Steps between recursive calls (see "small steps" in syntax/parser.cpp).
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

}  // namespace faultry::syntax::item_detail
