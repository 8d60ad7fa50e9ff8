// Building the model from the item's syntax tree: attributes parsed, members
// decided, the enum's error attribute inherited by its variants, and every display
// that code will use rewritten against its fields.
#include "ast.hpp"

#include <utility>

#include "attr.hpp"
#include "fmt.hpp"
#include "generics.hpp"
#include "syntax/quote.hpp"

namespace faultry::ast_detail {

constexpr const char* kUnion = "union as errors are not supported";

Ident ident_at(const syntax::Item& item, uint32_t tok) {
  const Token& t = item.tok(tok);
  return Ident{t.text(), t.raw, t.span};
}

// `span` is what positional members carry: the span of the error attribute that
// governs this field list, so errors about `self.0` in generated code land on it.
Result<std::vector<Field>> fields_from_syntax(const syntax::Item& item, View<syntax::Field> list,
                                              const ParamsInScope& scope, SpanId span, TextArena& texts) {
  std::vector<Field> fields;
  fields.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const syntax::Field& node = list[i];
    Field f;
    f.syntax = &node;
    FY_ASSIGN(f.attrs, get_attrs(item, node.attrs, texts));
    if (node.named) {
      f.member.named = true;
      f.member.ident = ident_at(item, node.ident_tok);
    } else {
      f.member.index = static_cast<uint32_t>(i);
      f.member.span = span;
      f.member.binding = int_text(texts, "_", i);
      f.member.index_text = f.member.binding.substr(1);
    }
    f.field_type = node.ty;
    f.mentions_type_param = scope.intersects(node.ty);
    fields.push_back(std::move(f));
  }
  return fields;
}

Result<Struct> struct_from_syntax(const syntax::Item& item, TextArena& texts) {
  Struct s;
  s.item = &item;
  FY_ASSIGN(s.attrs, get_attrs(item, item.attrs, texts));
  ParamsInScope scope(item);
  SpanId span = attrs_span(s.attrs).value_or(kCallSite);
  FY_ASSIGN(s.fields, fields_from_syntax(item, item.fields, scope, span, texts));
  if (s.attrs.display) expand_shorthand(*s.attrs.display, s.fields, texts);
  s.name = ident_at(item, item.ident_tok);
  return s;
}

Result<Variant> variant_from_syntax(const syntax::Item& item, const syntax::Variant& node, const ParamsInScope& scope,
                                    SpanId enum_span, TextArena& texts) {
  Variant v;
  v.syntax = &node;
  FY_ASSIGN(v.attrs, get_attrs(item, node.attrs, texts));
  SpanId own_span = attrs_span(v.attrs).value_or(enum_span);
  FY_ASSIGN(v.fields, fields_from_syntax(item, node.fields, scope, own_span, texts));
  v.name = ident_at(item, node.ident_tok);
  return v;
}

Result<Enum> enum_from_syntax(const syntax::Item& item, TextArena& texts) {
  Enum e;
  e.item = &item;
  FY_ASSIGN(e.attrs, get_attrs(item, item.attrs, texts));
  ParamsInScope scope(item);
  SpanId span = attrs_span(e.attrs).value_or(kCallSite);
  e.variants.reserve(item.variants.size());
  for (const syntax::Variant& node : item.variants) {
    FY_ASSIGN(Variant v, variant_from_syntax(item, node, scope, span, texts));
    // A variant without a display of its own takes the enum's, rewritten against
    // its own fields; only a variant left without any display inherits
    // `transparent`.
    if (!v.attrs.display) v.attrs.display = e.attrs.display;
    if (v.attrs.display) {
      expand_shorthand(*v.attrs.display, v.fields, texts);
    } else if (!v.attrs.transparent) {
      v.attrs.transparent = e.attrs.transparent;
    }
    e.variants.push_back(std::move(v));
  }
  e.name = ident_at(item, item.ident_tok);
  return e;
}

}  // namespace faultry::ast_detail

namespace faultry {

Result<Input> input_from_syntax(const syntax::Item& item, TextArena& texts) {
  Input input;
  switch (item.kind) {
    case syntax::ItemKind::Struct: {
      FY_ASSIGN(input.struct_, ast_detail::struct_from_syntax(item, texts));
      return input;
    }
    case syntax::ItemKind::Enum: {
      input.is_enum = true;
      FY_ASSIGN(input.enum_, ast_detail::enum_from_syntax(item, texts));
      return input;
    }
    case syntax::ItemKind::Union: break;
  }
  return error_spanning(*item.buf, item.range, ast_detail::kUnion);
}

std::optional<SpanId> attrs_span(const Attrs& attrs) {
  if (attrs.display) return attrs.display->format_literal.span;
  if (attrs.transparent) return attrs.transparent->keyword_span;
  return std::nullopt;
}

bool same_member(const FieldMember& a, const FieldMember& b) {
  if (a.named != b.named) return false;
  return a.named ? a.ident.text == b.ident.text : a.index == b.index;
}

SpanId member_span(const FieldMember& m) { return m.named ? m.ident.span : m.span; }

}  // namespace faultry
