#include "ast.hpp"

namespace faultry {

Result<Input> input_from_syntax(const syntax::Item& item) {
  (void)item;
  return Input{};
}

std::optional<SpanId> attrs_span(const Attrs& attrs) {
  (void)attrs;
  return std::nullopt;
}

bool same_member(const FieldMember& a, const FieldMember& b) {
  return a.named == b.named && (a.named ? a.ident.text == b.ident.text : a.index == b.index);
}

SpanId member_span(const FieldMember& m) { return m.named ? m.ident.span : m.span; }

}  // namespace faultry
