// The syntax tree of one item declaration (struct, enum or union), as the parser
// produces it. Nodes are plain values that refer to the item's TokenBuffer by
// index ranges; types live in one array (Item::types) and refer to each other by
// index; every other list is a View into the item's arena. The tree is built once
// and never changed, so pointers and indices into it stay valid for the whole
// call, and it is freed at once.
#pragma once

#include <stdint.h>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/tokens.hpp"

namespace faultry::syntax {

using TypeId = int32_t;  // index into Item::types; kNoType when absent
constexpr TypeId kNoType = -1;

// An outer attribute `# [ path args ]`.
struct Attribute {
  TokRange range;             // from `#` to the closing `]`
  TokRange path;              // the path tokens inside the brackets
  bool single_ident = false;  // the path is one plain identifier (no `::`, no args)
  Text ident;                 // that identifier's text when single_ident
  uint32_t path_first = 0;    // token index of the path's first token
  enum class Args : uint8_t { None, List, NameValue };
  Args args = Args::None;
  uint32_t args_tok = 0;  // List: the Open token of the argument group; NameValue: the `=`
  TokRange value;         // NameValue: the tokens after `=`
};

// One generic argument inside `< ... >` of a path segment.
struct GenericArg {
  enum class Kind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Kind::Type;
  TokRange range;
  TypeId type = kNoType;  // Type: the argument; AssocType: the bound type (`Item = T`)
  Text name;              // Lifetime: the name without `'`; Assoc*/Constraint: the name
};

struct PathSegment {
  uint32_t ident_tok = 0;
  Text ident;  // text without `r#`
  enum class Args : uint8_t { None, Angle, Paren };
  Args args = Args::None;
  bool turbofish = false;         // written `::<...>`
  View<GenericArg> angle;         // Angle: the arguments, in order (may be empty: `<>`)
  View<TypeId> inputs;            // Paren: `Fn(A, B)` inputs
  TypeId output = kNoType;        // Paren: `-> C`
  TokRange range;
};

struct Path {
  bool leading_colon = false;
  View<PathSegment> segments;
  TokRange range;
};

enum class TypeKind : uint8_t {
  Path,         // `a::B<C>`, `<T as Tr>::X`
  Reference,    // `&'a mut T`
  Ptr,          // `*const T`
  Slice,        // `[T]`
  Array,        // `[T; N]`
  Tuple,        // `()`, `(A,)`, `(A, B)`
  BareFn,       // `for<'a> unsafe extern "C" fn(A) -> B`
  TraitObject,  // `dyn A + B + 'a`, or a bare `A + B` (2015 edition)
  ImplTrait,    // `impl A + B`
  Never,        // `!`
  Infer,        // `_`
  Paren,        // `(T)`
  Group,        // an invisible group around a type
  Macro,        // `m!(...)`
};

struct Type {
  TypeKind kind = TypeKind::Path;
  TokRange range;
  // Path: an optional qualified-self prefix `<qself as ...>::`.
  TypeId qself = kNoType;
  Path path;
  // Reference: its lifetime, if written (name without `'`).
  bool has_lifetime = false;
  Text lifetime;
  bool mut_ = false;  // Reference, Ptr
  // Reference, Ptr, Slice, Array, Paren, Group: the element type.
  TypeId elem = kNoType;
  // Tuple: the elements.
  View<TypeId> elems;
};

struct GenericParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  TokRange range;           // attributes to the end of the param, without its comma
  TokRange attrs;           // its outer attributes (may be empty)
  uint32_t name_tok = 0;    // Type/Const: the identifier; Lifetime: the `'`
  Text name;                // identifier text; for a lifetime without the `'`
  uint32_t const_tok = 0;   // Const: the `const` keyword
  bool has_colon = false;
  uint32_t colon_tok = 0;
  TokRange bounds;          // Type/Lifetime: the bounds after `:`; Const: the type
  TokRange default_value;   // `= ...`, `=` included; empty when none
  int32_t comma_tok = -1;   // the comma after it, or -1
};

struct Generics {
  bool has_brackets = false;  // `< ... >` was written
  uint32_t lt_tok = 0, gt_tok = 0;
  View<GenericParam> params;
  bool has_where = false;  // the `where` keyword was written
  uint32_t where_tok = 0;
  View<TokRange> predicates;         // each without its comma
  View<int32_t> predicate_commas;    // the comma after each predicate, or -1
};

enum class FieldsKind : uint8_t { Named, Unnamed, Unit };

struct Field {
  TokRange range;  // attributes to the end of the type
  View<Attribute> attrs;
  bool named = false;
  uint32_t ident_tok = 0;  // Named: the identifier
  TypeId ty = kNoType;
};

struct Variant {
  TokRange range;  // attributes to the end of the discriminant
  View<Attribute> attrs;
  uint32_t ident_tok = 0;
  FieldsKind fields_kind = FieldsKind::Unit;
  View<Field> fields;
  TokRange discriminant;  // `= expr`, `=` included; empty when none
};

enum class ItemKind : uint8_t { Struct, Enum, Union };

struct Item {
  const TokenBuffer* buf = nullptr;
  TokRange range;  // the whole declaration
  View<Attribute> attrs;
  TokRange vis;
  ItemKind kind = ItemKind::Struct;
  uint32_t kind_tok = 0;  // the `struct` / `enum` / `union` keyword
  uint32_t ident_tok = 0;
  Generics generics;
  FieldsKind fields_kind = FieldsKind::Unit;  // Struct and Union
  View<Field> fields;                         // Struct and Union
  View<Variant> variants;                     // Enum
  PodVector<Type> types;                      // every type, by TypeId
  Arena lists;                                // what the Views point into

  const Token& tok(uint32_t i) const { return (*buf)[i]; }
  const Type& type(TypeId id) const { return types[static_cast<size_t>(id)]; }
};

// Parses the whole buffer as exactly one item declaration; tokens after the item
// are an error. Nesting deeper than kMaxNesting is an error, and so is nesting
// that spends the stack budget first (syntax/stack.hpp): never a stack overflow.
// The count is the limit users are told of; the budget is what keeps the stack
// safe whatever the shape and the build. At the count the deepest shapes take
// 0.66 MB of stack as cargo builds proc macros with clang 14 (-O0: 170 levels of
// `Box<dyn A<B = ..>>`, 3.9 KB each) and 0.34 MB with g++ 12 (-Og), within the
// budget of 1 MiB.
constexpr uint32_t kMaxNesting = 512;
Result<Item> parse_item(const TokenBuffer& buf);

// Parses one type at the cursor into `item`'s arena (used on token buffers other
// than the item's own, e.g. a predicate built by the expansion, with its own Item).
Result<TypeId> parse_type(Item& item, Cursor& c);

// The three pieces of an implementation header.
// `< 'a , T : Bound , const N : usize >`: bounds kept, defaults dropped; nothing
// when the item has no parameters.
void impl_generics(TokenStream& out, const Item& item);
// `< 'a , T , N >`: names only; nothing when there are no parameters.
void ty_generics(TokenStream& out, const Item& item);
// `where P1 , P2`: the item's own where clause as written (its trailing comma
// kept); nothing when it has no predicates.
void where_clause(TokenStream& out, const Item& item);
// Whether the item has at least one type parameter.
bool has_type_params(const Item& item);

}  // namespace faultry::syntax
