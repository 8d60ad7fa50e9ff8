// Placeholders that name fields ("{code}", "{0:?}", "{r#type}") become generated
// named arguments bound to the fields, since the compiler's format macro only
// knows named arguments, positional ones and variables in scope. To avoid a
// duplicate name, the names the user already gave as `name = expr` are found
// first.
#include "format/fmt.hpp"
#include "syntax/names.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/scan_expr.hpp"
#include "syntax/byte_runs.hpp"
#include "syntax/item.hpp"
#include "syntax/quote.hpp"
#include "syntax/words.hpp"

namespace faultry::shorthand_detail {

// The formatting trait selected by the last character of a placeholder's options
// (`:#x`, `:?`); any other character, and no options at all, selects Display.
struct OptionTrait {
  char last;
  Trait trait;
};
static_assert(static_cast<unsigned>(Trait::UpperExp) < 16, "a field's traits fit in 16 bits");
constexpr OptionTrait kOptionTraits[] = {
    {'?', Trait::Debug},    {'o', Trait::Octal},  {'x', Trait::LowerHex}, {'X', Trait::UpperHex},
    {'p', Trait::Pointer},  {'b', Trait::Binary}, {'e', Trait::LowerExp}, {'E', Trait::UpperExp},
};
static_assert(sizeof(kOptionTraits) / sizeof(kOptionTraits[0]) == 8, "eight traits besides Display");

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
// A character of a name in a placeholder; past ASCII is none.
bool is_ascii_ident_char(char ch) { return is_letter(ch) || is_digit(ch) || ch == '_'; }

Trait trait_of_options(std::string_view options) {
  if (options.empty()) return Trait::Display;
  for (const OptionTrait& st : kOptionTraits) {
    if (st.last == options.back()) return st.trait;
  }
  return Trait::Display;
}

// The run of ASCII digits at the front of `remaining` (at least one).
std::string_view take_int(std::string_view& remaining) {
  size_t n = 0;
  while (n < remaining.size() && is_digit(remaining[n])) ++n;
  std::string_view digits = remaining.substr(0, n);
  remaining.remove_prefix(n);
  return digits;
}

// The identifier written at the front of `remaining`, `r#` included, or false when
// the text there is no identifier (`r#`, `r#1`, `r#self`). `name` is its text
// without `r#`, a piece of `remaining`.
bool take_ident(std::string_view& remaining, std::string_view& name, bool& raw) {
  raw = remaining.size() >= 2 && remaining[0] == 'r' && remaining[1] == '#';
  if (raw) remaining.remove_prefix(2);
  size_t n = 0;
  while (n < remaining.size() && is_ascii_ident_char(remaining[n])) ++n;
  name = remaining.substr(0, n);
  remaining.remove_prefix(n);
  if (name.empty() || is_digit(name[0])) return false;
  return !(raw && syntax::is_never_raw(name));
}

// A tuple index written in a placeholder, or false above 4294967295.
bool index_value(std::string_view digits, uint32_t& index) {
  uint64_t value = 0;
  for (char ch : digits) {
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    if (value > UINT32_MAX) return false;
  }
  index = static_cast<uint32_t>(value);
  return true;
}

// Collects names without repeats, keeping the order they were written in.
struct NameCollector {
  FmtArguments result;
  void add(const Token& ident) {
    if (!ident.raw) {
      result.explicit_names.insert(ident.text());
      return;
    }
    std::string name = "r#";
    name.append(ident.text_ptr, ident.text_len);
    result.explicit_names.insert(name);
  }
};

// Whether `name` is a local name that the generated `fmt` binds or that means the
// receiver: `self`, or a positional field's `_N` binding.
bool names_local_binding(std::string_view name, size_t field_count) {
  if (name == "self") return true;
  if (name.size() < 2 || name[0] != '_') return false;
  for (char ch : name.substr(1))
    if (!is_digit(ch)) return false;
  uint32_t index = 0;
  return index_value(name.substr(1), index) && index < field_count;
}

// `name =` at the cursor, where the `=` does not begin `==`.
bool at_name_eq(const Cursor& c) {
  if (!c.is_any_ident() || !c.is_punct('=', 1)) return false;
  Cursor after_name = c;
  after_name.bump();
  return !after_name.is_op("==");
}

// One token tree: a whole group, an invisible one (`$e:expr`) included.
void take_tree(Cursor& c) {
  Cursor probe = c;
  for (const Token* t = probe.raw_peek(); t != nullptr && t->kind == TokKind::Close && t->delim == Delim::None;
       t = probe.raw_peek()) {
    probe.raw_bump_tree();
  }
  if (probe.raw_at_none_group()) {
    probe.raw_bump_tree();
    c = probe;
    return;
  }
  c.bump();
}

// Strict: `, argument , argument ...` with an optional trailing comma, each
// argument skipped as one expression.
Result<FmtArguments> try_explicit_named_args(Cursor& c) {
  NameCollector names;
  bool probed = false;
  bool full_grammar = false;
  while (!c.eof()) {
    if (!c.is_punct(',')) return c.error("expected `,`");
    c.bump();
    if (c.eof()) break;
    if (at_name_eq(c)) {
      names.add(c.bump());
      c.bump();
    }
    // Asked once per scan, at the first argument to skip. The engine has no
    // complete expression parser, so the answer is no and the skipper decides.
    if (!probed) {
      full_grammar = full_grammar_available();
      probed = true;
    }
    (void)full_grammar;
    FY_TRY(scan_expr(c));  // leaves the cursor on the next `,` or at the end
  }
  return names.result;
}

// Tolerant: every `, name =` counts, whatever surrounds it.
FmtArguments fallback_explicit_named_args(Cursor& c) {
  NameCollector names;
  while (!c.eof()) {
    Cursor after_comma = c;
    if (c.is_punct(',')) {
      after_comma.bump();
      if (at_name_eq(after_comma)) {
        c.bump();
        names.add(c.bump());
        c.bump();
        continue;
      }
    }
    take_tree(c);
  }
  return names.result;
}

FmtArguments collect_explicit_names(const TokenStream& arguments) {
  if (arguments.empty()) return FmtArguments{};
  TokenBuffer buf;
  if (!buf.assign(arguments)) return FmtArguments{};
  Cursor strict(&buf);
  Result<FmtArguments> found = try_explicit_named_args(strict);
  if (found.ok()) return found.take();
  Cursor tolerant(&buf);
  return fallback_explicit_named_args(tolerant);
}

void rewrite(Display& d, const std::vector<Field>& fields, TextArena& texts) {
  // A plain literal (the usual one) is its own value, and unless a name is
  // rewritten, its own rewritten form.
  const Token& literal = d.format_literal;
  const bool plain =
      literal.kind == TokKind::Literal && is_plain_string_literal(literal.text_ptr, literal.text_len);
  std::string value;
  if (plain) {
    value.assign(literal.text_ptr + 1, literal.text_len - 2);
  } else if (!syntax::string_literal_value(d.format_literal, value)) {
    return;
  }

  NameSet explicit_names = std::move(explicit_named_args(d.arguments).explicit_names);
  // Named fields by their written name (position in the set = position in the
  // list, since names in one list are distinct); a positional field's index is its
  // position.
  NameSet named_fields;
  for (const Field& f : each(fields)) {
    if (f.member.named) named_fields.insert(f.member.ident.written());
  }

  const SpanId span = d.format_literal.span;
  const std::string_view text = value;
  std::string_view remaining = text;
  std::string rewritten;
  TokenStream arguments = d.arguments;
  bool ends_with_comma = !arguments.empty() && arguments.toks.back().is_punct(',');
  bool as_display = false;
  // The traits each field is shown with, one bit per Trait; turned into the
  // ordered bound set at the end, in one pass.
  PodVector<uint16_t> traits_of_field;
  traits_of_field.resize(fields.size(), 0);
  // The first `}` at or after the scan position; kept so that many placeholders
  // before one distant `}` do not rescan the text each time.
  size_t next_close = 0;
  bool next_close_known = false;

  if (text.find('}') != std::string_view::npos) d.uses_write_macro = true;

  for (size_t open = remaining.find('{'); open != std::string_view::npos; open = remaining.find('{')) {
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
    if (is_digit(first)) {
      std::string_view digits = take_int(remaining);
      uint32_t index = 0;
      if (!index_value(digits, index)) return;  // "{4294967296}"
      if (index >= fields.size() || fields[index].member.named) {
        // No such tuple field: a positional argument of the format macro.
        rewritten.append(digits);
        continue;
      }
      field_position = index;
      position = &field_position;
      const Text binding = fields[index].member.binding;
      binding_value = binding.empty() ? int_text(texts, "_", index) : binding;
    } else if (is_letter(first) || first == '_') {
      std::string_view written = remaining;
      std::string_view name;
      if (!take_ident(remaining, name, raw_value)) return;  // "{r#}", "{r#1}", "{r#self}"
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
      if (next_close == std::string_view::npos) return;  // "{x" with a field x
      Trait trait = trait_of_options(text.substr(offset, next_close - offset));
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
    } else if (position == nullptr && !names_local_binding(binding_value, fields.size())) {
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
  d.arguments = std::move(arguments);
  d.uses_as_display = as_display;
  // By field, then by trait: the order of the set, so appending keeps it.
  d.format_bounds.clear();
  for (size_t i = 0; i < traits_of_field.size(); ++i) {
    for (unsigned t = 0; t <= static_cast<unsigned>(Trait::UpperExp); ++t) {
      if ((traits_of_field[i] >> t) & 1u) d.format_bounds.push_back(FormatBound{i, static_cast<Trait>(t)});
    }
  }
}

}  // namespace faultry::shorthand_detail

namespace faultry {

bool full_grammar_available() { return false; }

FmtArguments explicit_named_args(const TokenStream& arguments) {
  return shorthand_detail::collect_explicit_names(arguments);
}

void expand_shorthand(Display& d, const std::vector<Field>& fields, TextArena& texts) {
  shorthand_detail::rewrite(d, fields, texts);
}

}  // namespace faultry
