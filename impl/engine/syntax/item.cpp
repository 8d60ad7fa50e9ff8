// The item parser's items (syntax/parser.hpp): outer attributes, visibility,
// names, the bodies of structs, enums and unions, and the item as a whole; the
// entry points parse_item and parse_type, and the three pieces of an
// implementation header cut from the item's generics.
#include "syntax/item.hpp"
#include "syntax/parser.hpp"


namespace faultry::syntax::item_detail {

constexpr const char kInnerAttribute[] = "inner attributes are not permitted here";
constexpr const char kItemKind[] = "`struct`, `enum` or `union`";
constexpr const char kStructBody[] = "`where`, `{`, `(` or `;`";

// ---- attributes, visibility, names ------------------------------------------

// `# [ path ]`, `# [ path (...) ]`, `# [ path = value ]`; `out` may be null when
// the attributes are only stepped over.
Status Parser::outer_attrs(Cursor& c, View<Attribute>* out) {
  // attrs_ is shared by the calls on one parser, so the mark notes where this call's attributes
  // start; commit is given it to tell them from entries already there.
  const size_t mark = attrs_.size();
  while (c.is_punct('#')) {
    if (c.is_punct('!', 1)) return fail(c, kInnerAttribute);
    if (!c.is_group(Delim::Bracket, 1)) {
      // A copy steps over the `#`, so the error is about the token after it while c itself stays
      // put.
      Cursor after = c;
      after.bump();
      return expected(after, "`[`");
    }
    Attribute a;
    a.range.begin = range_start(c);
    c.bump();
    // Entering the group already moves c past the `]`, so the attribute's range can be closed
    // before its body is parsed. A null out skips only the storing: the body is still checked.
    Cursor inner = c.enter_group();
    a.range = range_from(c, a.range.begin);
    FY_TRY(attribute_body(inner, a));
    if (out) attrs_.push_back(a);
  }
  if (out) *out = commit(attrs_, mark);
  return Status();
}

// Reads the path first, then lets what remains decide the arguments: nothing is None, `=` is
// NameValue, one group of whatever delimiter is List, and everything else is an error.
Status Parser::attribute_body(Cursor& inner, Attribute& a) {
  uint32_t begin = range_start(inner);
  a.path_first = next_index(inner);
  bool leading_colon = false;
  if (inner.is_op("::")) {
    inner.bump_op("::");
    leading_colon = true;
  }
  size_t segments = 0;
  for (;;) {
    if (!inner.is_any_ident()) return expected(inner, "identifier");
    const Token& id = inner.bump();
    if (segments++ == 0) a.ident = id.text();
    // Each `:` is a token of its own, so index 2 is the token after `::`. In `a::` no identifier
    // follows, the loop stops before the `::`, and the checks below reject it as unexpected.
    if (!(inner.is_op("::") && inner.is_any_ident(2))) break;
    inner.bump_op("::");
  }
  a.path = range_from(inner, begin);
  // Arguments play no part here: `doc = "x"` gives true with ident `doc`, while `a::b` and `::a`
  // give false and have their ident cleared.
  a.single_ident = !leading_colon && segments == 1;
  if (!a.single_ident) a.ident = Text();
  if (inner.eof()) {
    a.args = Attribute::Args::None;
    return Status();
  }
  if (inner.is_punct('=')) {
    a.args = Attribute::Args::NameValue;
    a.args_tok = bump_index(inner);
    if (inner.eof()) return expected(inner, "expression");
    // The value is kept as a raw token range and not parsed; the eof test above ensures that it
    // holds at least one real token.
    a.value = TokRange{inner.pos(), inner.end()};
    return Status();
  }
  const Token* t = inner.peek();
  if (t->kind == TokKind::Open) {
    a.args = Attribute::Args::List;
    a.args_tok = bump_index(inner);
    if (!inner.eof()) return fail(inner, kUnexpectedToken);
    return Status();
  }
  return fail(inner, kUnexpectedToken);
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`. A parenthesized
// group after `pub` is anything else (the tuple type of a tuple field) otherwise.
TokRange Parser::visibility(Cursor& c) {
  if (!c.is_ident("pub")) return TokRange{c.pos(), c.pos()};
  uint32_t begin = range_start(c);
  c.bump();
  if (c.is_group(Delim::Paren)) {
    // Looks inside on a copy, since the group may be a tuple field's type. `pub (crate) T` is a
    // restriction, but in `pub (crate::A, B)` more tokens follow `crate`, so the group stays
    // unread for type().
    Cursor look = c;
    Cursor in = look.enter_group();
    bool restriction =
        in.is_ident("in") ||
        ((in.is_ident("crate") || in.is_ident("self") || in.is_ident("super")) && in.peek(1) == nullptr);
    if (restriction) c.bump();
  }
  return range_from(c, begin);
}

// Returns the token's index, not its text. On failure c still stands on the offending token.
Result<uint32_t> Parser::name(Cursor& c) {
  const Token* t = c.peek();
  if (!t || t->kind != TokKind::Ident || is_reserved(*t)) return expected(c, "identifier");
  return bump_index(c);
}

// ---- bodies -----------------------------------------------------------------

// The fields of a braced (`named`) or a tuple body.
Status Parser::fields(Cursor& c, bool named, View<Field>& out) {
  const size_t mark = fields_.size();
  while (!c.eof()) {
    Field f;
    uint32_t begin = range_start(c);
    FY_TRY(outer_attrs(c, &f.attrs));
    visibility(c);
    if (named) {
      f.named = true;
      FY_ASSIGN(f.ident_tok, name(c));
      // The first half of `::` is also a `:` token, so `a::B` has to be ruled out separately.
      if (!c.is_punct(':') || c.is_op("::")) return expected(c, "`:`");
      c.bump();
    }
    FY_ASSIGN(f.ty, type(c, 1, true));
    f.range = range_from(c, begin);
    fields_.push_back(f);
    // Leaving here accepts a last field without a comma; the loop condition accepts one with it.
    // An empty body yields an empty list.
    if (c.eof()) break;
    if (!c.is_punct(',')) return expected(c, "`,`");
    c.bump();
  }
  out = commit(fields_, mark);
  return Status();
}

// Each variant's fields are committed by fields() before the next variant starts, so fields_ can
// serve them all in turn. A variant without a group keeps the default Unit, and a discriminant may
// follow every form.
Status Parser::variants(Cursor& c, View<Variant>& out) {
  const size_t mark = variants_.size();
  while (!c.eof()) {
    Variant v;
    uint32_t begin = range_start(c);
    FY_TRY(outer_attrs(c, &v.attrs));
    visibility(c);  // accepted, as the compiler's parser does, and ignored
    FY_ASSIGN(v.ident_tok, name(c));
    if (c.is_group(Delim::Brace)) {
      v.fields_kind = FieldsKind::Named;
      Cursor inner = c.enter_group();
      FY_TRY(fields(inner, true, v.fields));
    } else if (c.is_group(Delim::Paren)) {
      v.fields_kind = FieldsKind::Unnamed;
      Cursor inner = c.enter_group();
      FY_TRY(fields(inner, false, v.fields));
    }
    if (c.is_punct('=')) {
      // Taken before discriminant() consumes the `=`, so that the stored range includes it.
      uint32_t eq = range_start(c);
      FY_TRY(discriminant(c));
      v.discriminant = range_from(c, eq);
    }
    v.range = range_from(c, begin);
    variants_.push_back(v);
    if (c.eof()) break;
    if (!c.is_punct(',')) return expected(c, "`,`");
    c.bump();
  }
  out = commit(variants_, mark);
  return Status();
}

// `= expr` up to the next comma outside any group or turbofish `::<A, B>`.
Status Parser::discriminant(Cursor& c) {
  c.bump();
  if (c.eof() || c.is_punct(',')) return expected(c, "expression");
  // Counts open angle brackets, but only from a `::<` on, so the `<<` in `1 << 2, B` is not taken
  // for a list. In `f::<A, B>(1), C` the count is 1 at the first comma, which is consumed, and 0
  // at the second, which ends the expression. Commas inside groups are never seen, as bump() takes
  // a group whole.
  uint32_t angles = 0;
  while (!c.eof()) {
    if (angles == 0 && c.is_punct(',')) break;
    if (c.is_op("::") && c.is_punct('<', 2)) {
      c.bump_op("::<");
      ++angles;
    } else if (angles > 0 && c.is_op("->")) {
      c.bump_op("->");
    } else {
      if (angles > 0 && c.is_punct('<')) ++angles;
      // `>>` arrives as two tokens and closes two levels. The test for zero keeps the unsigned
      // count from wrapping.
      if (angles > 0 && c.is_punct('>')) --angles;
      c.bump();
    }
  }
  return Status();
}

Status Parser::item(Cursor& c) {
  item_.range.begin = 0;
  FY_TRY(outer_attrs(c, &item_.attrs));
  item_.vis = visibility(c);
  if (c.is_ident("struct")) {
    item_.kind = ItemKind::Struct;
  } else if (c.is_ident("enum")) {
    // `union` is an ordinary identifier in Rust except in this position, hence the demand for a
    // name after it.
    item_.kind = ItemKind::Enum;
  } else if (c.is_ident("union") && c.is_any_ident(1)) {
    item_.kind = ItemKind::Union;
  } else {
    return expected(c, kItemKind);
  }
  item_.kind_tok = bump_index(c);
  FY_ASSIGN(item_.ident_tok, name(c));
  Generics& g = item_.generics;
  if (c.is_punct('<')) FY_TRY(generic_params(c, 0, g));
  bool tuple = false;
  // A tuple struct has its where clause after the fields, `struct A<T>(T) where T: B;`, and a
  // braced one before them, so the parenthesized body must be read first.
  if (item_.kind == ItemKind::Struct && c.is_group(Delim::Paren)) {
    tuple = true;
    item_.fields_kind = FieldsKind::Unnamed;
    Cursor inner = c.enter_group();
    FY_TRY(fields(inner, false, item_.fields));
  }
  if (c.is_ident("where")) FY_TRY(where_clause(c, 0, g));
  if (tuple) {
    if (!c.is_punct(';')) return expected(c, g.has_where ? "`;`" : "`where` or `;`");
    c.bump();
  } else if (item_.kind == ItemKind::Enum) {
    if (!c.is_group(Delim::Brace)) return expected(c, "`{`");
    Cursor inner = c.enter_group();
    FY_TRY(variants(inner, item_.variants));
  } else if (c.is_group(Delim::Brace)) {
    item_.fields_kind = FieldsKind::Named;
    Cursor inner = c.enter_group();
    FY_TRY(fields(inner, true, item_.fields));
  } else if (item_.kind == ItemKind::Struct && c.is_punct(';')) {
    item_.fields_kind = FieldsKind::Unit;
    c.bump();
  } else {
    if (item_.kind == ItemKind::Union) return expected(c, "`{`");
    return expected(c, g.has_where ? "`{` or `;`" : kStructBody);
  }
  if (!c.eof()) return fail(c, kUnexpectedToken);
  // Every token has been consumed by now, so the item's range is the entire buffer.
  item_.range = TokRange{0, buf_.size()};
  return Status();
}

}  // namespace faultry::syntax::item_detail

namespace faultry::syntax {

// The Item keeps a pointer to buf and indices into it, so buf must outlive the result.
Result<Item> parse_item(const TokenBuffer& buf) {
  StackScope stack;
  Item item;
  item.buf = &buf;
  item_detail::Parser parser(item, buf);
  Cursor c(&buf);
  FY_TRY(parser.item(c));
  return item;
}

Result<TypeId> parse_type(Item& item, Cursor& c) {
  // An Item that already has a buffer keeps it. Ranges are bare indices, so all cursors used with
  // one Item must run over the same buffer.
  if (item.buf == nullptr) item.buf = &c.buffer();
  item_detail::Parser parser(item, c.buffer());
  return parser.type(c, 0, true);
}

void impl_generics(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  if (g.params.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.lt_tok]);
  for (const GenericParam& p : g.params) {
    append_range(out, b, p.attrs);
    switch (p.kind) {
      case GenericParam::Kind::Lifetime: {
        // A lifetime is two tokens, `'` and its name, hence the + 2. With bounds the copy runs to
        // their end; with a colon but no bounds, as in `'a:`, it stops before the colon.
        uint32_t end = !p.bounds.empty() ? p.bounds.end : p.has_colon ? p.colon_tok : p.name_tok + 2;
        append_range(out, b, TokRange{p.name_tok, end});
        break;
      }
      // Copying the name and bounds piecewise leaves out the default: `T: B = C` becomes `T: B`,
      // and a bare `T:` becomes `T`.
      case GenericParam::Kind::Type:
        out.push(b[p.name_tok]);
        if (!p.bounds.empty()) {
          out.push(b[p.colon_tok]);
          append_range(out, b, p.bounds);
        }
        break;
      case GenericParam::Kind::Const:
        // From `const` to the end of the type, so `const N: usize = 3` loses its `= 3`.
        append_range(out, b, TokRange{p.const_tok, p.bounds.end});
        break;
    }
    if (p.comma_tok >= 0) out.push(b[static_cast<uint32_t>(p.comma_tok)]);
  }
  out.push(b[g.gt_tok]);
  out.toks.back().joint = false;  // what follows is not the user's
}

void ty_generics(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  if (g.params.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.lt_tok]);
  for (const GenericParam& p : g.params) {
    out.push(b[p.name_tok]);
    // name_tok is the `'` here; the identifier is the token after it.
    if (p.kind == GenericParam::Kind::Lifetime) out.push(b[p.name_tok + 1]);
    if (p.comma_tok >= 0) out.push(b[static_cast<uint32_t>(p.comma_tok)]);
  }
  out.push(b[g.gt_tok]);
  // The `>` may have been joint to punctuation after it in the source, and would otherwise read as
  // one operator with whatever is pushed next.
  out.toks.back().joint = false;
}

void where_clause(TokenStream& out, const Item& item) {
  const Generics& g = item.generics;
  // Tests the predicates rather than has_where, so a lone `where` keyword is not copied.
  if (g.predicates.empty()) return;
  const TokenBuffer& b = *item.buf;
  out.push(b[g.where_tok]);
  for (size_t i = 0; i < g.predicates.size(); ++i) {
    append_range(out, b, g.predicates[i]);
    // A predicate with no entry in predicate_commas counts as having no comma.
    int32_t comma = i < g.predicate_commas.size() ? g.predicate_commas[i] : -1;
    if (comma >= 0) out.push(b[static_cast<uint32_t>(comma)]);
  }
}

bool has_type_params(const Item& item) {
  for (const GenericParam& p : item.generics.params) {
    if (p.kind == GenericParam::Kind::Type) return true;
  }
  return false;
}

}  // namespace faultry::syntax
