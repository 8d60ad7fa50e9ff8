// Compile errors, the placeholder implementations that accompany one, and the
// pieces that the struct and enum expansions share.
#include "expand/expand.hpp"


#include "expand/expand_parts.hpp"
#include "format/fmt.hpp"
#include "model/generics.hpp"
#include "model/prop.hpp"
#include "syntax/cursor.hpp"
#include "syntax/quote.hpp"
#include "syntax/stack.hpp"

namespace faultry::expand_detail {

// A copied stream's last token may be joint with whatever followed it in the
// user's source; what we put after it is not that.
void unjoin_last(TokenStream& ts) {
  // The emptiness test comes first because `back()` needs an element. A case that matters: in
  // `(Vec<T>, u8)` the copied type ends in a `>` that is joint with the user's comma.
  if (!ts.empty() && ts.toks.back().kind == TokKind::Punct) ts.toks.back().joint = false;
}

// `deprecated` among the lint names of an `allow (...)` or `expect (...)` list.
bool lists_deprecated_lint(Cursor list) {
  while (!list.eof()) {
    // The word counts only as a whole entry, so `deprecated::x` does not match. In `(unused,
    // deprecated)` the first pass skips `unused` and its comma, and the second matches because
    // nothing follows.
    if (list.is_ident("deprecated") && (list.peek(1) == nullptr || list.is_punct(',', 1))) return true;
    while (!list.eof() && !list.is_punct(',')) list.bump();  // `clippy::x`, `reason = ".."`
    // The inner loop stops at a comma or at the end. Stepping over the comma here guarantees
    // progress even when an entry is empty.
    if (!list.eof()) list.bump();
  }
  return false;
}

// Whether the inside of one attribute, `path args`, allows uses of deprecated
// items (`allow (deprecated)`, `expect (.., deprecated)`) or, with `marks`, marks
// the item deprecated (`deprecated`, `deprecated = ".."`, `deprecated (..)`); also
// behind `cfg_attr (predicate, attr, ...)`, whose predicate we cannot evaluate.
bool meta_touches_deprecated(Cursor meta, bool marks, uint32_t depth) {
  // A following `:` means a longer path such as `deprecated::x`, which is not the built-in
  // attribute.
  if (meta.is_ident("deprecated")) return marks && (meta.peek(1) == nullptr || !meta.is_punct(':', 1));
  const bool lint = meta.is_ident("allow") || meta.is_ident("expect");
  if (!(lint || meta.is_ident("cfg_attr")) || !meta.is_group(Delim::Paren, 1)) return false;
  // Moves from the attribute's name onto the parenthesis that the test above found, where
  // `enter_group` has to start.
  meta.bump();
  Cursor list = meta.enter_group();
  if (lint) return lists_deprecated_lint(list);
  // Deeper, or past the stack budget, the rest allows and marks nothing.
  if (depth >= syntax::kMaxNesting || stack_spent(stack_floor())) return false;
  // The first element of `cfg_attr` is the predicate and is never examined. In `cfg_attr(docs,
  // allow(deprecated))`, `docs` is passed over and `allow(deprecated)` is examined one level
  // deeper, giving true.
  bool predicate = true;
  while (!list.eof()) {
    const uint32_t begin = list.pos();
    while (!list.eof() && !list.is_punct(',')) list.bump();
    // A cursor limited to this element, so the recursive call cannot take tokens of the next one
    // for its own.
    Cursor element(&list.buffer(), begin, list.pos(), list.span());
    if (!predicate && meta_touches_deprecated(element, marks, depth + 1)) return true;
    predicate = false;
    if (!list.eof()) list.bump();  // the comma
  }
  return false;
}

// The names in the shortcut below must cover each one that `meta_touches_deprecated` handles; a
// name added there but not here would be skipped before it is read.
bool attrs_touch_deprecated(const TokenBuffer& buf, View<syntax::Attribute> attrs, bool marks) {
  for (const syntax::Attribute& a : attrs) {
    // Most attributes are a single other name (`doc`, `error`, `non_exhaustive`).
    if (a.single_ident && !a.ident.equals("deprecated") && !a.ident.equals("allow") && !a.ident.equals("expect") &&
        !a.ident.equals("cfg_attr")) {
      continue;
    }
    Cursor c(&buf, a.range.begin, a.range.end, kCallSite);
    // The range is expected to start at `#` with the bracket group right behind it. Any other
    // shape is passed over and counts as touching nothing.
    if (!c.is_punct('#') || !c.is_group(Delim::Bracket, 1)) continue;
    c.bump();
    if (meta_touches_deprecated(c.enter_group(), marks, 0)) return true;
  }
  return false;
}

}  // namespace faultry::expand_detail

namespace faultry {

// --- errors -------------------------------------------------------------------

void error_tokens(TokenStream& out, const Error& error, TextArena& texts) {
  push_compile_error(out, texts, error.message, error.start, error.end);
}

// --- placeholders beside a compile error ----------------------------------------

bool allows_deprecated(const syntax::Item& item) {
  using expand_detail::attrs_touch_deprecated;
  const TokenBuffer& buf = *item.buf;
  if (attrs_touch_deprecated(buf, item.attrs, true)) return true;
  for (const syntax::Field& f : item.fields) {
    if (attrs_touch_deprecated(buf, f.attrs, false)) return true;
  }
  for (const syntax::Variant& v : item.variants) {
    // A variant that is itself marked deprecated does not count. The enum's generated matches and
    // the `from` function carry their own `allow ( deprecated )`, so using such a variant there
    // needs nothing on the implementation.
    if (attrs_touch_deprecated(buf, v.attrs, false)) return true;
    for (const syntax::Field& f : v.fields) {
      if (attrs_touch_deprecated(buf, f.attrs, false)) return true;
    }
  }
  return false;
}

// Only the name, generics and attributes are read: the model may be what failed.
TokenStream fallback(const syntax::Item& item, Error error, TextArena& texts) {
  TokenStream out;
  error_tokens(out, error, texts);

  const Token& ty = item.tok(item.ident_tok);
  // Built once and spliced into both placeholders, so that their headers agree with each other and
  // with the item.
  TokenStream impl_generics, ty_generics, where_clause;
  syntax::impl_generics(impl_generics, item);
  syntax::ty_generics(ty_generics, item);
  syntax::where_clause(where_clause, item);

  // The item's own predicates, then one that holds trivially once Debug is
  // implemented: the placeholder then claims no more than the user's code gives.
  TokenStream fallback_where = where_clause;
  // Three cases: no clause yet, so `where` is started; a last predicate without a comma, so one is
  // added; a trailing comma, so nothing is needed. `where T : Clone` becomes `where T : Clone ,`
  // and can then take another predicate.
  if (fallback_where.empty()) {
    push_ident(fallback_where, "where"_t, kCallSite);
  } else if (!fallback_where.toks.back().is_punct(',')) {
    expand_detail::unjoin_last(fallback_where);
    push_punct(fallback_where, ',', false, kCallSite);
  }
  // The error trait has Debug as a supertrait, so without this predicate a type lacking Debug
  // would cause a second error at the placeholder. The unused `for` lifetime matters when the item
  // has no generics: Rust rejects a plain predicate that is false and depends on no parameter.
  quote(fallback_where, kCallSite, "for < 'workaround > $0 $1 : ::core::fmt::Debug ,"_t, {&ty, &ty_generics});

  const bool deprecated = allows_deprecated(item);
  expand_parts::impl_attributes(out, deprecated);
  quote(out, kCallSite, "impl $0 std::error::Error for $1 $2 $3 { }"_t,
        {&impl_generics, &ty, &ty_generics, &fallback_where});
  expand_parts::impl_attributes(out, deprecated);
  // Display has no Debug supertrait, so this header takes the item's own where clause. The body is
  // never run, because the compile error beside it stops the build.
  quote(out, kCallSite,
        "impl $0 ::core::fmt::Display for $1 $2 $3 {"
        "  fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {"
        "    ::core::unreachable ! ( )"
        "  }"
        "}"_t,
        {&impl_generics, &ty, &ty_generics, &where_clause});
  return out;
}

// --- helpers ----------------------------------------------------------------------

bool type_is_option(const syntax::Item& item, syntax::TypeId ty) {
  return type_parameter_of_option(item, ty) != syntax::kNoType;
}

// For a field of type `Option<E>` this gives `E`, the type that the generated `From` accepts;
// `from_initializer` puts the `Some` back. A type that is no Option is returned unchanged.
TokenStream unoptional_type(const syntax::Item& item, syntax::TypeId ty) {
  syntax::TypeId inner = type_parameter_of_option(item, ty);
  return type_tokens(item, inner != syntax::kNoType ? inner : ty);
}

TokenStream type_tokens(const syntax::Item& item, syntax::TypeId ty) {
  if (ty == syntax::kNoType) return {};
  // The copy ends where the type ends, but its last token still remembers its old neighbour, hence
  // the unjoin before other tokens follow it.
  TokenStream out = range_stream(*item.buf, item.type(ty).range);
  expand_detail::unjoin_last(out);
  return out;
}

// An index works as a member name in braces: `{ 0 : source , .. }` is a valid pattern and `{ 0 :
// source }` a valid initializer for a tuple struct or variant. Callers can therefore use one
// braced form for named and positional fields.
Token member_token(const FieldMember& m) {
  if (m.named) return m.ident.token();
  Token t;
  t.kind = TokKind::Literal;
  t.set_text(m.index_text);
  t.span = m.span;
  return t;
}

Token binding_token(const FieldMember& m) {
  if (m.named) return m.ident.token();
  return ident_token(m.binding, m.span);
}

TokenStream fields_pat(const Vector<Field>& fields) {
  // The group is written in place: no inner stream to copy.
  const Field* const first = fields.data();
  const size_t n = fields.size();
  // The first field decides for the whole list. An empty list gets `{ }`, which Rust accepts as a
  // pattern for unit, tuple and braced variants alike.
  const Delim delim = n != 0 && !first[0].member.named ? Delim::Paren : Delim::Brace;
  TokenStream out;
  // There are n bindings, n - 1 commas and 2 delimiters, so 2n + 2 is enough: three fields make 7
  // tokens in room for 8, and no fields make 2.
  out.toks.reserve(2 * n + 2);
  push_open(out, delim, kCallSite);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) push_punct(out, ',', false, kCallSite);
    out.push(binding_token(first[i].member));
  }
  push_close(out, delim, kCallSite);
  return out;
}

// Writes the braces that follow a type or variant path, such as `{ 0 : source , 1 : .. , }`. The
// name `source` is the parameter that `from_impl` declares, so the two must change together. Only
// these members are set, so the result compiles only for an item or variant without further
// fields.
TokenStream from_initializer(const syntax::Item& item, const Field& from, const Field* backtrace) {
  const Token from_member = member_token(from.member);
  TokenStream source_value;
  if (type_is_option(item, from.field_type)) {
    quote(source_value, kCallSite, "::core::option::Option::Some ( source )"_t);
  } else {
    quote(source_value, kCallSite, "source"_t);
  }
  // Stays empty when `backtrace` is null, and then splices as nothing after the comma, which is a
  // valid trailing one.
  TokenStream backtrace_init;
  if (backtrace) {
    const Token backtrace_member = member_token(backtrace->member);
    if (type_is_option(item, backtrace->field_type)) {
      quote(backtrace_init, kCallSite,
            "$0 : ::core::option::Option::Some ( std::backtrace::Backtrace::capture ( ) ) ,"_t, {&backtrace_member});
    } else {
      // `From::from` accepts a field that is a `Backtrace` itself as well as a wrapper convertible
      // from one, such as `Arc<Backtrace>`. The Option case above makes no such conversion.
      quote(backtrace_init, kCallSite,
            "$0 : ::core::convert::From::from ( std::backtrace::Backtrace::capture ( ) ) ,"_t, {&backtrace_member});
    }
  }
  TokenStream out;
  quote(out, kCallSite, "{ $0 : $1 , $2 }"_t, {&from_member, &source_value, &backtrace_init});
  return out;
}

void display_tokens(TokenStream& out, const Display& d) {
  if (d.uses_write_macro) {
    quote(out, kCallSite, "::core::write ! ( __formatter , $0 $1 )"_t, {&d.format_literal, &d.arguments});
  } else {
    // `write_str` interprets no placeholders, so a message with arguments must have
    // `uses_write_macro` set; the arguments are not emitted here.
    quote(out, kCallSite, "__formatter . write_str ( $0 )"_t, {&d.format_literal});
  }
}

TokenStream use_as_display(bool flag) {
  TokenStream out;
  // Importing as `_` makes the trait's methods callable without adding a name that could clash
  // with the user's. When the flag is false, the empty stream splices as nothing.
  if (flag) quote(out, kCallSite, "use faultry::__private::AsDisplay as _ ;"_t);
  return out;
}

}  // namespace faultry

// --- output conventions shared by structs and enums ---------------------------------

namespace faultry::expand_parts {

// Computed once per item and then read by each implementation, so that generics, where clause and
// the deprecation decision are the same in all of them.
Header split_header(const syntax::Item& item, const Ident& name) {
  Header h;
  h.ty.toks.push_back(name.token());
  syntax::impl_generics(h.impl_generics, item);
  syntax::ty_generics(h.ty_generics, item);
  syntax::where_clause(h.where_clause, item);
  h.allow_deprecated = allows_deprecated(item);
  return h;
}

// Attributes apply to the item that follows, so this has to be called immediately before the
// `impl` is written.
void impl_attributes(TokenStream& out, bool allow_deprecated) {
  quote(out, kCallSite, "# [ allow ( unused_qualifications ) ] # [ automatically_derived ]"_t);
  if (allow_deprecated) quote(out, kCallSite, "# [ allow ( deprecated ) ]"_t);
}

// Either method stream may be empty; the trait's default method then applies. The where clause
// combines the item's predicates with the bounds collected so far, so `bounds` must be complete
// before this call.
void error_impl(TokenStream& out, const syntax::Item& item, const Header& h, const InferredBounds& bounds,
                const TokenStream& source_method, const TokenStream& provide_method) {
  TokenStream error_where = bounds.augment_where_clause(item);
  impl_attributes(out, h.allow_deprecated);
  quote(out, kCallSite, "impl $0 std::error::Error for $1 $2 $3 { $4 $5 }"_t,
        {&h.impl_generics, &h.ty, &h.ty_generics, &error_where, &source_method, &provide_method});
}

// The import provides the `as_dyn_error` call that the bodies use. `$0` is followed by no
// semicolon, so the body's value is what the method returns.
TokenStream source_method(const TokenStream& body) {
  TokenStream out;
  quote(out, kCallSite,
        "fn source ( & self ) -> ::core::option::Option < & ( dyn std::error::Error + 'static ) > {"
        "  use faultry::__private::AsDynError as _ ;"
        "  $0"
        "}"_t,
        {&body});
  return out;
}

// The parameter's name is spliced from `request`, the same stream the caller used inside `body`,
// so that both resolve to one variable.
TokenStream provide_method(const TokenStream& request, const TokenStream& body) {
  TokenStream out;
  quote(out, kCallSite,
        "fn provide < '_request > ( & '_request self , $0 : & mut std::error::Request < '_request > ) { $1 }"_t,
        {&request, &body});
  return out;
}

void display_impl(TokenStream& out, const syntax::Item& item, const Header& h, const InferredBounds& bounds,
                  const TokenStream& fmt_method) {
  TokenStream display_where = bounds.augment_where_clause(item);
  impl_attributes(out, h.allow_deprecated);
  quote(out, kCallSite, "impl $0 ::core::fmt::Display for $1 $2 $3 { $4 }"_t,
        {&h.impl_generics, &h.ty, &h.ty_generics, &display_where, &fmt_method});
}

// Unlike the error and Display implementations, this one takes the item's where clause without
// inferred bounds, since moving a value into a field needs no trait.
void from_impl(TokenStream& out, const Header& h, const TokenStream& from_type, const TokenStream& construct) {
  impl_attributes(out, h.allow_deprecated);
  quote(out, kCallSite,
        "impl $0 ::core::convert::From < $1 > for $2 $3 $4 {"
        "  # [ allow ( deprecated ) ]"
        "  fn from ( source : $1 ) -> Self { $5 }"
        "}"_t,
        {&h.impl_generics, &from_type, &h.ty, &h.ty_generics, &h.where_clause, &construct});
}

// The `?` returns `None` early from the generated `source` method when the field is empty, so this
// fits only inside a function that returns an Option. An `Option<E>` field yields `Some ( source .
// as_ref ( ) ? . as_dyn_error ( ) )`.
TokenStream as_ref(const syntax::Item& item, const Field& source) {
  TokenStream out;
  if (type_is_option(item, source.field_type)) quote(out, member_span(source.member), ". as_ref ( ) ?"_t);
  return out;
}

// `stmt` refers to the value as `$0` and to `arg` as `$1`. A plain field uses `value` directly and
// ignores `place`. An Option field is matched through `place`, and the statement sees the
// unwrapped binding, as in `if let Some ( backtrace ) = backtrace { .. }`; an empty field does
// nothing.
void on_value(TokenStream& out, SpanId span, const syntax::Item& item, const Field& field, StaticText binding,
              const TokenStream& place, const TokenStream& value, StaticText stmt, Splice arg) {
  if (!type_is_option(item, field.field_type)) {
    quote(out, span, stmt, {&value, arg});
    return;
  }
  TokenStream name;
  // One stream serves both the pattern and the statement, so the name has the same span in both
  // and resolves to the same binding.
  quote(name, span, binding);
  TokenStream inner;
  quote(inner, span, stmt, {&name, arg});
  quote(out, span, "if let ::core::option::Option::Some ( $0 ) = $1 { $2 }"_t, {&name, &place, &inner});
}

void provide_backtrace(TokenStream& out, const syntax::Item& item, const Field& backtrace, const TokenStream& request,
                       const TokenStream& place) {
  // Note the order: `$1` is the request and `$0` the backtrace. Naming the type explicitly makes
  // the argument a coercion site, so a reference to an `Arc<Backtrace>` is accepted as well.
  on_value(out, kCallSite, item, backtrace, "backtrace"_t, place, place,
           "$1 . provide_ref :: < std::backtrace::Backtrace > ( $0 ) ;"_t, &request);
}

// The function is never called; it exists so that the compiler type-checks its body. Wrapping it
// in `const _` keeps its name out of the user's module, so several derives in one module do not
// collide.
void backtrace_check(TokenStream& out, const Header& h, const TokenStream& body) {
  quote(out, kCallSite,
        "# [ allow ( dead_code , deprecated , non_shorthand_field_patterns , single_use_lifetimes ,"
        "            unused_qualifications ) ]"
        "const _ : ( ) = {"
        "  fn __faultry_backtrace_check $0 ( __value : & $1 $2 ) $3 { $4 }"
        "} ;"_t,
        {&h.impl_generics, &h.ty, &h.ty_generics, &h.where_clause, &body});
}

// Writes an arm from its braces onward; the caller must already have written the path, as
// `backtrace_check_arm` does.
void check_backtrace(TokenStream& out, const syntax::Item& item, const Field& backtrace) {
  const SpanId span = backtrace_check_span(item, backtrace);
  TokenStream binding = ident_stream("backtrace"_t, span);
  const Token member = member_token(backtrace.member);
  TokenStream value;  // the pattern's binding, as the check names it
  quote(value, span, "backtrace"_t);
  TokenStream check;
  // The typed `let` coerces just as the argument of `provide_ref` does, so it accepts the same
  // field types. The statement has no `$1`, hence the null argument.
  on_value(check, span, item, backtrace, "backtrace"_t, value, value, "let _ : & std::backtrace::Backtrace = $0 ;"_t,
           nullptr);
  quote(out, kCallSite, "{ $0 : $1 , .. } => { $2 }"_t, {&member, &binding, &check});
}

// A named field's name; a positional field's type, which says more than the
// error attribute that its member span points at.
SpanId backtrace_check_span(const syntax::Item& item, const Field& backtrace) {
  // The `kNoType` test also protects the lookup below, which needs a real type id.
  if (backtrace.member.named || backtrace.field_type == syntax::kNoType) return member_span(backtrace.member);
  return item.buf->first_span(item.type(backtrace.field_type).range);
}

TokenStream assemble(const syntax::Item& item, const Header& h, InferredBounds& error_bounds, const Pieces& pieces) {
  // Has to precede `error_impl`, which turns the bounds into the where clause. The Display
  // implementation is already built in `pieces`, so these bounds do not reach it.
  insert_self_bounds(error_bounds, item);
  TokenStream out;
  error_impl(out, item, h, error_bounds, pieces.source_method, pieces.provide_method);
  out.append(pieces.display_impl);
  out.append(pieces.from_impls);
  out.append(pieces.backtrace_check);
  return out;
}

void insert_self_bounds(InferredBounds& bounds, const syntax::Item& item) {
  // Every generated method may format or debug-print `Self`; with a type parameter
  // that only holds when the parameter allows it, so say so.
  if (!syntax::has_type_params(item)) return;
  TokenStream self = ident_stream("Self"_t, kCallSite);
  // Debug and Display are the supertraits of the error trait. A derived Debug on `E<T>` holds only
  // when `T : Debug`, so `Self : Debug` passes that condition on without working out what `T`
  // needs.
  bounds.insert(self, Trait::Debug);
  bounds.insert(self, Trait::Display);
}

void insert_format_bounds(InferredBounds& bounds, const syntax::Item& item, const Vector<Field>& fields,
                          const FormatBounds& set) {
  for (const FormatBound& b : set) {
    // The range test must come first, as it guards the lookup. For `E<T>(T, u8)` with both fields
    // displayed, index 0 adds `T : Display` and index 1 adds nothing, because `u8` does not depend
    // on a parameter.
    if (b.index < fields.size() && fields[b.index].mentions_type_param) {
      bounds.insert(type_tokens(item, fields[b.index].field_type), b.trait);
    }
  }
}

}  // namespace faultry::expand_parts
