// Building the model from the item's syntax tree: attributes parsed, members
// decided, the enum's error attribute inherited by its variants, and every display
// that code will use rewritten against its fields.
#include "model/ast.hpp"


#include "model/attr.hpp"
#include "model/display.hpp"
#include "model/generics.hpp"
#include "syntax/quote.hpp"

namespace faultry {

Token Ident::token() const {
  Token t = ident_token(text, span, raw);
  t.known_ident = known;
  return t;
}

}  // namespace faultry

namespace faultry::ast_detail {

constexpr const char* kUnion = "union as errors are not supported";

Ident ident_at(const syntax::Item& item, uint32_t tok) {
  const Token& t = item.tok(tok);
  return Ident{t.text(), t.raw, t.span, t.known_ident};
}

// The model is built in place (into `out`): its nodes are large, and each move
// of one costs at -O0.

// `span` is what positional members carry: the span of the error attribute that
// governs this field list, so errors about `self.0` in generated code land on it.
Status fields_from_syntax(const syntax::Item& item, View<syntax::Field> list, const ParamsInScope& scope,
                          SpanId span, TextArena& texts, Vector<Field>& fields) {
  fields.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const syntax::Field& node = list[i];
    fields.emplace_back();
    Field& f = fields.back();
    f.syntax = &node;
    FY_TRY(read_attrs(item, node.attrs, texts, f.attrs));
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
  }
  return Status();
}

Status struct_from_syntax(const syntax::Item& item, TextArena& texts, Struct& s) {
  s.item = &item;
  FY_TRY(read_attrs(item, item.attrs, texts, s.attrs));
  ParamsInScope scope(item);
  SpanId span = attrs_span(s.attrs, kCallSite);
  FY_TRY(fields_from_syntax(item, item.fields, scope, span, texts, s.fields));
  if (s.attrs.display) expand_shorthand(*s.attrs.display, s.fields, texts);
  s.name = ident_at(item, item.ident_tok);
  return Status();
}

Status variant_from_syntax(const syntax::Item& item, const syntax::Variant& node, const ParamsInScope& scope,
                           SpanId enum_span, TextArena& texts, Variant& v) {
  v.syntax = &node;
  FY_TRY(read_attrs(item, node.attrs, texts, v.attrs));
  SpanId own_span = attrs_span(v.attrs, enum_span);
  FY_TRY(fields_from_syntax(item, node.fields, scope, own_span, texts, v.fields));
  v.name = ident_at(item, node.ident_tok);
  return Status();
}

Status enum_from_syntax(const syntax::Item& item, TextArena& texts, Enum& e) {
  e.item = &item;
  FY_TRY(read_attrs(item, item.attrs, texts, e.attrs));
  ParamsInScope scope(item);
  SpanId span = attrs_span(e.attrs, kCallSite);
  e.variants.reserve(item.variants.size());
  for (const syntax::Variant& node : item.variants) {
    e.variants.emplace_back();
    Variant& v = e.variants.back();
    FY_TRY(variant_from_syntax(item, node, scope, span, texts, v));
    // A variant without a display of its own takes the enum's, rewritten against
    // its own fields; only a variant left without any display inherits
    // `transparent`.
    if (!v.attrs.display) v.attrs.display = e.attrs.display;
    if (v.attrs.display) {
      expand_shorthand(*v.attrs.display, v.fields, texts);
    } else if (!v.attrs.transparent) {
      v.attrs.transparent = e.attrs.transparent;
    }
  }
  e.name = ident_at(item, item.ident_tok);
  return Status();
}

}  // namespace faultry::ast_detail

namespace faultry {

Result<Input> input_from_syntax(const syntax::Item& item, TextArena& texts) {
  Input input;
  switch (item.kind) {
    case syntax::ItemKind::Struct: {
      FY_TRY(ast_detail::struct_from_syntax(item, texts, input.struct_));
      return input;
    }
    case syntax::ItemKind::Enum: {
      input.is_enum = true;
      FY_TRY(ast_detail::enum_from_syntax(item, texts, input.enum_));
      return input;
    }
    case syntax::ItemKind::Union: break;
  }
  return error_spanning(*item.buf, item.range, ast_detail::kUnion);
}

void insert_bound(FormatBounds& set, size_t index, Trait trait) {
  size_t at = 0;
  while (at < set.size() && (set[at].index < index || (set[at].index == index && set[at].trait < trait))) ++at;
  if (at < set.size() && set[at].index == index && set[at].trait == trait) return;
  set.insert(at, FormatBound{index, trait});
}

SpanId attrs_span(const Attrs& attrs, SpanId otherwise) {
  if (attrs.display) return attrs.display->format_literal.span;
  if (attrs.transparent) return attrs.transparent->keyword_span;
  return otherwise;
}

bool same_member(const FieldMember& a, const FieldMember& b) {
  if (a.named != b.named) return false;
  return a.named ? a.ident.text == b.ident.text : a.index == b.index;
}

SpanId member_span(const FieldMember& m) { return m.named ? m.ident.span : m.span; }

}  // namespace faultry
