// Placeholders that name fields ("{code}", "{0:?}", "{r#type}") become generated
// named arguments bound to the fields, since the compiler's format macro only
// knows named arguments, positional ones and variables in scope. To avoid a
// duplicate name, the names the user already gave as `name = expr` are found
// first. Reading a placeholder is format/'s; which field it names, the binding it
// gets and the bounds it asks for are decided here.
#include "model/display.hpp"

#include <stddef.h>
#include <stdint.h>

#include "format/fmt.hpp"
#include "syntax/byte_runs.hpp"
#include "syntax/literal.hpp"
#include "syntax/names.hpp"
#include "syntax/quote.hpp"

namespace faultry::display_detail {

// Whether `name` is a local name that the generated `fmt` binds or that means the
// receiver: `self`, or a positional field's `_N` binding.
bool names_local_binding(Str name, size_t field_count) {
  if (name == "self") return true;
  if (name.size() < 2 || name[0] != '_') return false;
  for (char ch : name.substr(1))
    if (!placeholder::is_digit(ch)) return false;
  uint32_t index = 0;
  return placeholder::index_value(name.substr(1), index) && index < field_count;
}

}  // namespace faultry::display_detail

namespace faultry {

void expand_shorthand(Display& d, const Vector<Field>& fields, TextArena& texts) {
  // A plain literal (the usual one) is its own value, and unless a name is
  // rewritten, its own rewritten form.
  const Token& literal = d.format_literal;
  const bool plain =
      literal.kind == TokKind::Literal && is_plain_string_literal(literal.text_ptr, literal.text_len);
  String value;
  if (plain) {
    value.assign(literal.text_ptr + 1, literal.text_len - 2);
  } else if (!syntax::string_literal_value(d.format_literal, value)) {
    return;
  }

  NameSet explicit_names = explicit_named_args(d.arguments).explicit_names;  // moved: a member of a temporary
  // Named fields by their written name (position in the set = position in the
  // list, since names in one list are distinct); a positional field's index is its
  // position.
  NameSet named_fields;
  for (const Field& f : each(fields)) {
    if (f.member.named) named_fields.insert(f.member.ident.written());
  }

  const SpanId span = d.format_literal.span;
  const Str text = value;
  Str remaining = text;
  String rewritten;
  TokenStream arguments = d.arguments;
  bool ends_with_comma = !arguments.empty() && arguments.toks.back().is_punct(',');
  bool as_display = false;
  // The traits each field is shown with, one bit per Trait; turned into the
  // ordered bound set at the end, in one pass.
  static_assert(static_cast<unsigned>(Trait::UpperExp) < 16, "a field's traits fit in 16 bits");
  PodVector<uint16_t> traits_of_field;
  traits_of_field.resize(fields.size(), 0);
  // The first `}` at or after the scan position; kept so that many placeholders
  // before one distant `}` do not rescan the text each time.
  size_t next_close = 0;
  bool next_close_known = false;

  if (text.find('}') != Str::npos) d.uses_write_macro = true;

  for (size_t open = remaining.find('{'); open != Str::npos; open = remaining.find('{')) {
    d.uses_write_macro = true;
    rewritten.append(remaining.substr(0, open + 1));
    remaining.remove_prefix(open + 1);
    if (!remaining.empty() && remaining[0] == '{') {
      rewritten += '{';
      remaining.remove_prefix(1);
      continue;
    }
    if (remaining.empty()) return;  // "value {": left for the format macro

    Text binding_value;
    bool raw_value = false;
    size_t field_position = 0;
    const size_t* position = nullptr;
    char first = remaining[0];
    if (placeholder::is_digit(first)) {
      Str digits = placeholder::take_int(remaining);
      uint32_t index = 0;
      if (!placeholder::index_value(digits, index)) return;  // "{4294967296}"
      if (index >= fields.size() || fields[index].member.named) {
        // No such tuple field: a positional argument of the format macro.
        rewritten.append(digits);
        continue;
      }
      field_position = index;
      position = &field_position;
      const Text binding = fields[index].member.binding;
      binding_value = binding.empty() ? int_text(texts, "_", index) : binding;
    } else if (placeholder::is_letter(first) || first == '_') {
      Str written = remaining;
      Str name;
      if (!placeholder::take_ident(remaining, name, raw_value)) return;  // "{r#}", "{r#1}", "{r#self}"
      written = written.substr(0, written.size() - remaining.size());
      if (!remaining.empty() && static_cast<unsigned char>(remaining[0]) >= 0x80) {
        // "{größe}": the name goes on past ASCII. Binding its ASCII head would
        // name the wrong thing; left as written, the format macro captures the
        // field's binding (or reports the name) itself.
        rewritten += written;
        continue;
      }
      uint32_t found = named_fields.find(written);
      if (found != NameSet::kAbsent) {
        field_position = found;
        position = &field_position;
      }
      // A field's own name is a text of the input already.
      binding_value = found != NameSet::kAbsent ? fields[found].member.ident.text : texts.add(name);
    } else {
      continue;  // "{}", "{:?}", "{ x}": left as written
    }

    if (position != nullptr) {
      size_t offset = text.size() - remaining.size();
      if (!next_close_known || next_close < offset) {
        next_close = text.find('}', offset);
        next_close_known = true;
      }
      if (next_close == Str::npos) return;  // "{x" with a field x
      Trait trait = placeholder::trait_of_options(text.substr(offset, next_close - offset));
      traits_of_field[*position] |= static_cast<uint16_t>(1u << static_cast<unsigned>(trait));
    }

    // `r#type` cannot be a format argument name; `r_type` stands for it.
    const Text binding_name = raw_value ? texts.add("r_", binding_value) : binding_value;
    rewritten += binding_name;
    if (!explicit_names.insert(binding_name)) continue;

    const Token name = ident_token(binding_name, span);
    Token value = ident_token(binding_value, span, raw_value);
    if (position != nullptr && fields[*position].member.named) {
      // Reported in the literal, but it names the binding that the generated
      // pattern makes from the field's own identifier: resolve it as that one, in
      // case the literal and the field come from different macro contexts.
      value.resolved_elsewhere = true;
      value.resolved_at = fields[*position].member.ident.span;
    } else if (position == nullptr && !display_detail::names_local_binding(binding_value, fields.size())) {
      // A name that is no field, e.g. a misspelt one: the compiler's "not found"
      // would otherwise suggest rewriting the whole literal, which is where it is
      // reported. Resolved as local names of the derive's own, it finds no local
      // and gets no suggestion; items (constants, statics) are found as before.
      value.resolved_elsewhere = true;
      value.resolved_at = kMixedSite;
    }
    if (!ends_with_comma) push_punct(arguments, ',', false, span);
    quote(arguments, span, "$0 = $1"_t, {&name, &value});
    // A field shown plainly goes through the display adapter, which is how `Path`
    // and `PathBuf` fields, not Display themselves, get shown.
    if (position != nullptr && !remaining.empty() && remaining[0] == '}') {
      as_display = true;
      quote(arguments, span, ". as_display ( )"_t);
    }
    ends_with_comma = false;
  }
  rewritten.append(remaining);

  if (!(plain && rewritten == text)) d.format_literal.set_text(texts.add(string_literal_text(rewritten)));
  d.format_literal.kind = TokKind::Literal;
  d.arguments = move(arguments);
  d.uses_as_display = as_display;
  // By field, then by trait: the order of the set, so appending keeps it.
  d.format_bounds.clear();
  for (size_t i = 0; i < traits_of_field.size(); ++i) {
    for (unsigned t = 0; t <= static_cast<unsigned>(Trait::UpperExp); ++t) {
      if ((traits_of_field[i] >> t) & 1u) d.format_bounds.push_back(FormatBound{i, static_cast<Trait>(t)});
    }
  }
}

}  // namespace faultry
