// Field roles. Every scan runs in declaration order and takes the first match; the
// attributes decide first, the conventions (a field named `source`, a type named
// `Backtrace`) only when no field carries the attribute.
#include "model/prop.hpp"

namespace faultry {

const Field* from_field(const Vector<Field>& fields) {
  for (const Field& f : each(fields)) {
    if (f.attrs.from_attr) return &f;
  }
  return nullptr;
}

const Field* source_field(const Vector<Field>& fields) {
  // `from` implies `source`, and whichever attribute comes first wins.
  for (const Field& f : each(fields)) {
    if (f.attrs.from_attr || f.attrs.source_attr) return &f;
  }
  // By convention only a named field can be the source: a positional one needs
  // the attribute. The type plays no part.
  for (const Field& f : each(fields)) {
    if (f.member.named && f.member.ident.text == "source") return &f;
  }
  return nullptr;
}

const Field* backtrace_field(const syntax::Item& item, const Vector<Field>& fields) {
  for (const Field& f : each(fields)) {
    if (f.attrs.backtrace_attr) return &f;
  }
  for (const Field& f : each(fields)) {
    if (field_is_backtrace(item, f)) return &f;
  }
  return nullptr;
}

const Field* distinct_backtrace_field(const Field* backtrace, const Field* from) {
  // The converted field is filled by the conversion itself; it needs no capture.
  if (backtrace && from && same_member(from->member, backtrace->member)) return nullptr;
  return backtrace;
}

const Field* distinct_backtrace_field(const syntax::Item& item, const Vector<Field>& fields) {
  const Field* backtrace = backtrace_field(item, fields);
  if (!backtrace) return nullptr;
  return distinct_backtrace_field(backtrace, from_field(fields));
}

bool type_is_backtrace(const syntax::Item& item, syntax::TypeId ty) {
  if (ty == syntax::kNoType) return false;
  const syntax::Type& t = item.type(ty);
  // Only the last segment counts: any module path, any qualified self.
  if (t.kind != syntax::TypeKind::Path || t.path.segments.empty()) return false;
  const syntax::PathSegment& last = t.path.segments.back();
  if (last.ident != "Backtrace") return false;
  switch (last.args) {
    case syntax::PathSegment::Args::None: return true;
    case syntax::PathSegment::Args::Angle: return last.angle.empty();  // `Backtrace<>`
    case syntax::PathSegment::Args::Paren: break;
  }
  return false;
}

bool field_is_backtrace(const syntax::Item& item, const Field& f) { return type_is_backtrace(item, f.field_type); }

SpanId source_span(const syntax::Item& item, const Field& f) {
  // The attribute paths are single identifiers, so `path_first` is the `source` or
  // `from` identifier itself.
  if (f.attrs.source_attr) return item.tok(f.attrs.source_attr->path_first).span;
  if (f.attrs.from_attr) return item.tok(f.attrs.from_attr->path_first).span;
  return member_span(f.member);
}

syntax::TypeId type_parameter_of_option(const syntax::Item& item, syntax::TypeId ty) {
  if (ty == syntax::kNoType) return syntax::kNoType;
  const syntax::Type& t = item.type(ty);
  // Only the last segment counts (`my::Option<E>` too); a reference, a
  // parenthesized type or an invisible group around one is no option.
  if (t.kind != syntax::TypeKind::Path || t.path.segments.empty()) return syntax::kNoType;
  const syntax::PathSegment& last = t.path.segments.back();
  if (last.ident != "Option" || last.args != syntax::PathSegment::Args::Angle) return syntax::kNoType;
  if (last.angle.size() != 1 || last.angle[0].kind != syntax::GenericArg::Kind::Type) return syntax::kNoType;
  return last.angle[0].type;
}

bool enum_has_source(const Enum& e) {
  for (const Variant& v : each(e.variants)) {
    if (v.attrs.transparent || source_field(v.fields)) return true;
  }
  return false;
}

bool enum_has_display(const Enum& e) {
  if (e.attrs.display || e.attrs.transparent) return true;
  bool all_transparent = true;
  for (const Variant& v : each(e.variants)) {
    if (v.attrs.display) return true;
    if (!v.attrs.transparent) all_transparent = false;
  }
  // Also true for an enum without variants: its Display impl is an empty match.
  return all_transparent;
}

bool enum_has_backtrace(const Enum& e) {
  for (const Variant& v : each(e.variants)) {
    if (backtrace_field(*e.item, v.fields)) return true;
  }
  return false;
}

}  // namespace faultry
