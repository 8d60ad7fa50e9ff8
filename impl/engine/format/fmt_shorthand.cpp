// The half of the placeholder shorthand that needs no fields: reading the
// argument and the options of a placeholder ("{code}", "{0:?}", "{r#type}"), and
// the names the user already gave as `name = expr`, which a generated argument
// must not repeat. Binding placeholders to fields is the model's
// (model/display.cpp).
#include "format/fmt.hpp"
#include "syntax/names.hpp"

#include <stddef.h>
#include <stdint.h>

#include "format/scan_expr.hpp"
#include "syntax/words.hpp"

namespace faultry::placeholder {

// The formatting trait selected by the last character of a placeholder's options
// (`:#x`, `:?`); any other character, and no options at all, selects Display.
struct OptionTrait {
  char last;
  Trait trait;
};
constexpr OptionTrait kOptionTraits[] = {
    {'?', Trait::Debug},    {'o', Trait::Octal},  {'x', Trait::LowerHex}, {'X', Trait::UpperHex},
    {'p', Trait::Pointer},  {'b', Trait::Binary}, {'e', Trait::LowerExp}, {'E', Trait::UpperExp},
};
static_assert(sizeof(kOptionTraits) / sizeof(kOptionTraits[0]) == 8, "eight traits besides Display");

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
// A character of a name in a placeholder; past ASCII is none.
bool is_ascii_ident_char(char ch) { return is_letter(ch) || is_digit(ch) || ch == '_'; }

Trait trait_of_options(Str options) {
  if (options.empty()) return Trait::Display;
  for (const OptionTrait& st : kOptionTraits) {
    if (st.last == options.back()) return st.trait;
  }
  return Trait::Display;
}

// The run of ASCII digits at the front of `remaining` (at least one).
Str take_int(Str& remaining) {
  size_t n = 0;
  while (n < remaining.size() && is_digit(remaining[n])) ++n;
  Str digits = remaining.substr(0, n);
  remaining.remove_prefix(n);
  return digits;
}

// The identifier written at the front of `remaining`, `r#` included, or false when
// the text there is no identifier (`r#`, `r#1`, `r#self`). `name` is its text
// without `r#`, a piece of `remaining`.
bool take_ident(Str& remaining, Str& name, bool& raw) {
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
bool index_value(Str digits, uint32_t& index) {
  uint64_t value = 0;
  for (char ch : digits) {
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    if (value > UINT32_MAX) return false;
  }
  index = static_cast<uint32_t>(value);
  return true;
}

}  // namespace faultry::placeholder

namespace faultry::shorthand_detail {

// Collects names without repeats, keeping the order they were written in.
struct NameCollector {
  FmtArguments result;
  void add(const Token& ident) {
    if (!ident.raw) {
      result.explicit_names.insert(ident.text());
      return;
    }
    String name = "r#";
    name.append(ident.text_ptr, ident.text_len);
    result.explicit_names.insert(name);
  }
};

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
  while (!c.eof()) {
    if (!c.is_punct(',')) return c.error("expected `,`");
    c.bump();
    if (c.eof()) break;
    if (at_name_eq(c)) {
      names.add(c.bump());
      c.bump();
    }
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

}  // namespace faultry::shorthand_detail

namespace faultry {

FmtArguments explicit_named_args(const TokenStream& arguments) {
  return shorthand_detail::collect_explicit_names(arguments);
}

}  // namespace faultry
