// Which field types mention a type parameter, and the where-clause predicates the
// generated implementations need.
#include "model/generics.hpp"


#include "format/fmt.hpp"
#include "syntax/quote.hpp"
#include "syntax/stack.hpp"

namespace faultry {

ParamsInScope::ParamsInScope(const syntax::Item& item) : item_(&item) {
  // Lifetimes and const parameters never need a bound, so only type names count.
  for (const syntax::GenericParam& p : item.generics.params) {
    if (p.kind == syntax::GenericParam::Kind::Type) type_param_names_.push_back(p.name);
  }
}

bool ParamsInScope::intersects(syntax::TypeId ty) const {
  bool found = false;
  crawl(ty, found, 0);
  return found;
}

// Deliberately shallow: only a bare parameter and the type arguments of path
// segments count (`T`, `Vec<T>`, `Option<Box<T>>`). A field whose type hides the
// parameter behind a reference, tuple, trait object or projection gets no inferred
// predicate; the user's own where clause covers such cases. Past the nesting
// limit or the stack budget (which the parser, spending more of it on each level,
// has kept the type within) the rest counts as mentioning none.
void ParamsInScope::crawl(syntax::TypeId ty, bool& found, unsigned depth) const {
  if (found || ty == syntax::kNoType || type_param_names_.empty()) return;
  if (depth > syntax::kMaxNesting || stack_spent(stack_floor())) return;
  const syntax::Type& t = item_->type(ty);
  if (t.kind != syntax::TypeKind::Path) return;
  const syntax::Path& path = t.path;
  if (t.qself == syntax::kNoType && !path.leading_colon && path.segments.size() == 1 &&
      path.segments[0].args == syntax::PathSegment::Args::None) {
    for (const Text& name : type_param_names_) {
      if (name == path.segments[0].ident) {
        found = true;
        return;
      }
    }
  }
  for (const syntax::PathSegment& seg : path.segments) {
    if (seg.args != syntax::PathSegment::Args::Angle) continue;
    for (const syntax::GenericArg& arg : seg.angle) {
      if (arg.kind == syntax::GenericArg::Kind::Type) crawl(arg.type, found, depth + 1);
      if (found) return;
    }
  }
}

void InferredBounds::insert(const TokenStream& ty, const TokenStream& bound) {
  uint32_t index = 0;
  if (types_by_key_.insert(key_text(ty), &index)) {
    types_.push_back(ty);
    entries_.emplace_back();
  }
  Entry& entry = entries_[index];
  // Bounds are compared as whole texts: `Error` and `Error + 'static` are two.
  String bound_key = key_text(bound);
  for (const String& k : entry.bound_keys) {
    if (k == bound_key) return;
  }
  entry.bound_keys.push_back(move(bound_key));
  if (!entry.bounds.empty()) push_punct(entry.bounds, '+', false, kCallSite);
  entry.bounds.append(bound);
}

void InferredBounds::insert(const TokenStream& ty, Trait bound) {
  TokenStream tokens;
  trait_tokens(tokens, bound);
  insert(ty, tokens);
}

TokenStream InferredBounds::augment_where_clause(const syntax::Item& item) const {
  TokenStream out;
  const syntax::Generics& g = item.generics;
  // A where clause without predicates prints as nothing, even a written `where`.
  if (g.predicates.empty() && types_.empty()) return out;
  const TokenBuffer& buf = *item.buf;
  if (g.has_where) {
    out.push(buf[g.where_tok]);
  } else {
    push_ident(out, "where"_t, kCallSite);
  }
  // The user's predicates first, as written; a trailing comma of theirs serves as
  // the separator before ours.
  bool need_comma = false;
  for (size_t i = 0; i < g.predicates.size(); ++i) {
    append_range(out, buf, g.predicates[i]);
    int32_t comma = i < g.predicate_commas.size() ? g.predicate_commas[i] : -1;
    if (comma >= 0) {
      out.push(buf[static_cast<uint32_t>(comma)]);
      need_comma = false;
    } else {
      need_comma = true;
    }
  }
  for (size_t i = 0; i < types_.size(); ++i) {
    if (need_comma) push_punct(out, ',', false, kCallSite);
    quote(out, kCallSite, "$0 : $1"_t, {&types_[i], &entries_[i].bounds});
    need_comma = true;
  }
  return out;
}

}  // namespace faultry
