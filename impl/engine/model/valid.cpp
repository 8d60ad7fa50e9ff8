// The placement and consistency rules of the helper attributes. Each rule is a
// small function; they run in a fixed order and the first one broken is the one
// error the user sees, so the order below is behaviour, not style.
#include "model/valid.hpp"

#include "syntax/names.hpp"
#include "syntax/stack.hpp"


#include "model/prop.hpp"

namespace faultry::valid_detail {

constexpr const char* kFromNotHere = "not expected here; the #[from] attribute belongs on a specific field";
constexpr const char* kSourceNotHere = "not expected here; the #[source] attribute belongs on a specific field";
constexpr const char* kBacktraceNotHere = "not expected here; the #[backtrace] attribute belongs on a specific field";
constexpr const char* kDisplayAndTransparent = "cannot have both #[error(transparent)] and a display attribute";
constexpr const char* kTransparentOneField = "#[error(transparent)] requires exactly one field";
constexpr const char* kTransparentStructSource = "transparent error struct can't contain #[source]";
constexpr const char* kTransparentVariantSource = "transparent variant can't contain #[source]";
constexpr const char* kDuplicateFrom = "duplicate #[from] attribute";
constexpr const char* kDuplicateSource = "duplicate #[source] attribute";
constexpr const char* kDuplicateBacktrace = "duplicate #[backtrace] attribute";
constexpr const char* kTransparentOnField =
    "#[error(transparent)] needs to go outside the enum or struct, not on an individual field";
constexpr const char* kFromNotSource = "#[from] is only supported on the source field, not any other field";
constexpr const char* kFromExtraFields = "deriving From requires no fields other than source and backtrace";
constexpr const char* kNonStaticSource =
    "non-static lifetimes are not allowed in the source of an error, because std::error::Error requires the "
    "source is dyn Error + 'static";
constexpr const char* kDisplayOnField =
    "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant";
constexpr const char* kMissingDisplay = "missing #[error(\"...\")] display attribute";
constexpr const char* kDuplicateFromType = "cannot derive From because another variant has the same source type";

Error attr_error(const syntax::Item& item, const syntax::Attribute* attr, const char* message) {
  return error_spanning(*item.buf, attr->range, message);
}

// The markers that belong on fields, and a display beside `transparent`, on a
// struct, an enum or a variant (a variant's attrs include what it inherited).
Status check_non_field_attrs(const syntax::Item& item, const Attrs& attrs) {
  if (attrs.from_attr) return attr_error(item, attrs.from_attr, kFromNotHere);
  if (attrs.source_attr) return attr_error(item, attrs.source_attr, kSourceNotHere);
  if (attrs.backtrace_attr) return attr_error(item, attrs.backtrace_attr, kBacktraceNotHere);
  if (attrs.display && attrs.transparent) {
    return attr_error(item, attrs.display->attribute, kDisplayAndTransparent);
  }
  return Status();
}

const Field* first_with_source_attr(const Vector<Field>& fields) {
  for (const Field& f : each(fields)) {
    if (f.attrs.source_attr) return &f;
  }
  return nullptr;
}

// Past the nesting limit or the stack budget (see ParamsInScope::crawl) the rest of
// the type counts as having none; the compiler checks the lifetime itself.
bool non_static_lifetime_in(const syntax::Item& item, syntax::TypeId ty, unsigned depth) {
  if (ty == syntax::kNoType || depth > syntax::kMaxNesting || stack_spent(stack_floor())) return false;
  const syntax::Type& t = item.type(ty);
  switch (t.kind) {
    case syntax::TypeKind::Path: {
      // Only the last segment's arguments end up in the type the source is cast
      // to; earlier segments and a qualified self name modules and traits.
      if (t.path.segments.empty()) return false;
      const syntax::PathSegment& last = t.path.segments.back();
      if (last.args != syntax::PathSegment::Args::Angle) return false;
      for (const syntax::GenericArg& arg : last.angle) {
        if (arg.kind == syntax::GenericArg::Kind::Lifetime && arg.name != "static") return true;
        if (arg.kind == syntax::GenericArg::Kind::Type && non_static_lifetime_in(item, arg.type, depth + 1)) {
          return true;
        }
      }
      return false;
    }
    case syntax::TypeKind::Reference:
      return t.has_lifetime && t.lifetime != "static";
    default:
      // Trait objects carry their own lifetime bounds, which the compiler checks.
      return false;
  }
}

// How the attributes of one field list fit together.
Status check_field_attrs(const syntax::Item& item, const Vector<Field>& fields) {
  const Field* from = nullptr;
  const Field* source = nullptr;
  const Field* backtrace = nullptr;
  bool has_backtrace = false;
  for (const Field& f : each(fields)) {
    if (f.attrs.from_attr) {
      if (from) return attr_error(item, f.attrs.from_attr, kDuplicateFrom);
      from = &f;
    }
    if (f.attrs.source_attr) {
      if (source) return attr_error(item, f.attrs.source_attr, kDuplicateSource);
      source = &f;
    }
    if (f.attrs.backtrace_attr) {
      if (backtrace) return attr_error(item, f.attrs.backtrace_attr, kDuplicateBacktrace);
      backtrace = &f;
      has_backtrace = true;
    }
    if (f.attrs.transparent) return attr_error(item, f.attrs.transparent->attribute, kTransparentOnField);
    if (field_is_backtrace(item, f)) has_backtrace = true;
  }
  if (from && source && !same_member(from->member, source->member)) {
    return attr_error(item, from->attrs.from_attr, kFromNotSource);
  }
  if (from) {
    // `From<Source>` can only build the value when every other field can be
    // filled without input: the one backtrace field, captured on conversion.
    size_t max_fields;
    if (backtrace) {
      max_fields = same_member(backtrace->member, from->member) ? 1 : 2;
    } else {
      max_fields = has_backtrace ? 2 : 1;
    }
    if (fields.size() > max_fields) return attr_error(item, from->attrs.from_attr, kFromExtraFields);
  }
  // A source found only by its name is exempt: the user never asked for it.
  const Field* marked = source ? source : from;
  if (marked && non_static_lifetime_in(item, marked->field_type, 0)) {
    return error_spanning(*item.buf, item.type(marked->field_type).range, kNonStaticSource);
  }
  return Status();
}

Status validate_field(const syntax::Item& item, const Field& f) {
  if (f.attrs.display) return attr_error(item, f.attrs.display->attribute, kDisplayOnField);
  return Status();
}

// Field-level rules, after the list-wide ones.
Status validate_fields(const syntax::Item& item, const Vector<Field>& fields) {
  FY_TRY(check_field_attrs(item, fields));
  for (const Field& f : each(fields)) FY_TRY(validate_field(item, f));
  return Status();
}

Status validate_variant(const syntax::Item& item, const Variant& v) {
  FY_TRY(check_non_field_attrs(item, v.attrs));
  if (v.attrs.transparent) {
    if (v.fields.size() != 1) return error_spanning(*item.buf, v.syntax->range, kTransparentOneField);
    if (const Field* f = first_with_source_attr(v.fields)) {
      return attr_error(item, f->attrs.source_attr, kTransparentVariantSource);
    }
  }
  return validate_fields(item, v.fields);
}

}  // namespace faultry::valid_detail

namespace faultry {

Status validate(const Input& input) {
  return input.is_enum ? validate_enum(input.enum_) : validate_struct(input.struct_);
}

Status validate_struct(const Struct& s) {
  const syntax::Item& item = *s.item;
  FY_TRY(valid_detail::check_non_field_attrs(item, s.attrs));
  if (s.attrs.transparent) {
    if (s.fields.size() != 1) {
      return valid_detail::attr_error(item, s.attrs.transparent->attribute, valid_detail::kTransparentOneField);
    }
    if (const Field* f = valid_detail::first_with_source_attr(s.fields)) {
      return valid_detail::attr_error(item, f->attrs.source_attr, valid_detail::kTransparentStructSource);
    }
  }
  return valid_detail::validate_fields(item, s.fields);
}

Status validate_enum(const Enum& e) {
  const syntax::Item& item = *e.item;
  FY_TRY(valid_detail::check_non_field_attrs(item, e.attrs));
  const bool has_display = enum_has_display(e);
  for (const Variant& v : each(e.variants)) {
    FY_TRY(valid_detail::validate_variant(item, v));
    if (has_display && !v.attrs.display && !v.attrs.transparent) {
      return error_spanning(*item.buf, v.syntax->range, valid_detail::kMissingDisplay);
    }
  }
  // Two `From` impls for one source type would conflict. An `Option<E>` field
  // converts from `E`, so that is the type compared. Types are compared by their
  // printed text, so this sees only literal repeats; one hash lookup per variant
  // keeps a huge enum linear.
  NameSet from_types;
  for (const Variant& v : each(e.variants)) {
    const Field* from = from_field(v.fields);
    if (!from) continue;
    syntax::TypeId converted = type_parameter_of_option(item, from->field_type);
    if (converted == syntax::kNoType) converted = from->field_type;
    if (converted == syntax::kNoType) continue;
    if (!from_types.insert(key_text(*item.buf, item.type(converted).range))) {
      return error_spanning(*item.buf, from->syntax->range, valid_detail::kDuplicateFromType);
    }
  }
  return Status();
}

bool contains_non_static_lifetime(const syntax::Item& item, syntax::TypeId ty) {
  return valid_detail::non_static_lifetime_in(item, ty, 0);
}

}  // namespace faultry
