// Bound inference for generic items: which field types mention a type parameter,
// and the where-clause predicates the generated code needs.
#pragma once


#include "model/ast.hpp"
#include "syntax/item.hpp"
#include "syntax/names.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

class ParamsInScope {
 public:
  explicit ParamsInScope(const syntax::Item& item);
  // Whether the type names one of the item's type parameters (see crawl).
  bool intersects(syntax::TypeId ty) const;

 private:
  void crawl(syntax::TypeId ty, bool& found, unsigned depth) const;
  const syntax::Item* item_;
  PodVector<Text> type_param_names_;
};

class InferredBounds {
 public:
  // Records that `ty` must satisfy `bound` (both as tokens). Repeated types share
  // one predicate; a bound already present for the type is dropped.
  void insert(const TokenStream& ty, const TokenStream& bound);
  void insert(const TokenStream& ty, Trait bound);
  // The item's where clause followed by one predicate per recorded type; prints
  // nothing when there are no predicates at all.
  TokenStream augment_where_clause(const syntax::Item& item) const;
  bool empty() const { return types_.empty(); }

 private:
  struct Entry {
    Vector<String> bound_keys;
    TokenStream bounds;  // joined by `+`
  };
  Vector<TokenStream> types_;  // in order of first insertion
  Vector<Entry> entries_;      // parallel to types_
  NameSet types_by_key_;             // key_text of each type; position = index in types_
};

}  // namespace faultry
