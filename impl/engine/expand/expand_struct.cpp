// The implementations generated for a struct: the error trait (`source`,
// `provide`), Display, and From for a field marked `from`.

#include "expand/expand.hpp"
#include "expand/expand_parts.hpp"
#include "format/fmt.hpp"
#include "model/generics.hpp"
#include "model/prop.hpp"
#include "syntax/quote.hpp"

namespace faultry::expand_struct_detail {

using expand_parts::Header;

// Builds the expression that `fn source` returns, and adds to `error_bounds` what that expression
// demands of generic field types. An empty stream means the struct has no source, and impl_struct
// then leaves the method out. A transparent struct asks its first field for that field's own
// source, so the wrapper adds no link to the error chain; otherwise the source field itself is the
// next link.
TokenStream source_body(const Struct& s, InferredBounds& error_bounds) {
  const syntax::Item& item = *s.item;
  TokenStream body;
  if (s.attrs.transparent) {
    if (s.fields.empty()) return body;  // validation rules this out
    const Field& f = s.fields[0];
    if (f.mentions_type_param) {
      TokenStream bound;
      quote(bound, kCallSite, "std::error::Error"_t);
      error_bounds.insert(type_tokens(item, f.field_type), bound);
    }
    const Token member = member_token(f.member);
    // Carrying the span of the `transparent` keyword, the expression makes the compiler report a
    // field that is no error at the attribute.
    quote(body, s.attrs.transparent->keyword_span, "std::error::Error::source ( self . $0 . as_dyn_error ( ) )"_t,
          {&member});
    return body;
  }
  const Field* source = source_field(s.fields);
  if (!source) return body;
  if (source->mentions_type_param) {
    TokenStream bound;
    // `'static` is needed because `source` returns `Option<&(dyn Error + 'static)>`. The bound
    // goes on the type inside an optional field: `Option<E>` gives `E: Error + 'static`.
    quote(bound, kCallSite, "std::error::Error + 'static"_t);
    error_bounds.insert(unoptional_type(item, source->field_type), bound);
  }
  const Token member = member_token(source->member);
  TokenStream as_ref = expand_parts::as_ref(item, *source);
  TokenStream dyn_error;
  // A plain field `cause` gives `Some(self.cause.as_dyn_error())`. An optional one gives
  // `Some(self.cause.as_ref()?.as_dyn_error())`, where the `?` leaves `source` with `None` before
  // `Some` is built.
  quote(dyn_error, source_span(item, *source), "self . $0 $1 . as_dyn_error ( )"_t, {&member, &as_ref});
  quote(body, kCallSite, "::core::option::Option::Some ( $0 )"_t, {&dyn_error});
  return body;
}

// Whether provide hands the backtrace field over itself: not when the field is
// the source, which provides its own.
bool hands_over_backtrace(const Struct& s, const Field& backtrace) {
  const Field* source = source_field(s.fields);
  return !source || !same_member(source->member, backtrace.member);
}

// Builds the statements of `fn provide`. Their order matters because a `Request` keeps the first
// value it is given for a type and ignores later ones, so the struct's own backtrace only counts
// when the source supplied none.
TokenStream provide_body(const Struct& s, const Field& backtrace, const TokenStream& request) {
  const syntax::Item& item = *s.item;
  const Token bt_member = member_token(backtrace.member);
  TokenStream bt_place;
  quote(bt_place, kCallSite, "& self . $0"_t, {&bt_member});
  TokenStream body;
  const Field* source = source_field(s.fields);
  if (!source) {
    expand_parts::provide_backtrace(body, item, backtrace, request, bt_place);
    return body;
  }
  // The source first: a backtrace it captured deeper down is the more precise one.
  const Token src_member = member_token(source->member);
  const SpanId src_span = member_span(source->member);
  // Importing the trait as `_` makes `faultry_provide` callable without bringing in a name that
  // could clash with the user's.
  quote(body, kCallSite, "use faultry::__private::FaultryProvide as _ ;"_t);
  TokenStream src_value;
  quote(src_value, src_span, "self . $0"_t, {&src_member});
  TokenStream src_place;
  quote(src_place, src_span, "& $0"_t, {&src_value});
  expand_parts::on_value(body, src_span, item, *source, "source"_t, src_place, src_value, "$0 . faultry_provide ( $1 ) ;"_t,
                         &request);
  if (hands_over_backtrace(s, backtrace)) expand_parts::provide_backtrace(body, item, backtrace, request, bt_place);
  return body;
}

// Builds the body of `fmt` and leaves in `set` the formatting traits its fields need. An empty
// result means no Display implementation is generated.
TokenStream display_body(const Struct& s, FormatBounds& set) {
  TokenStream body;
  if (s.attrs.transparent) {
    if (s.fields.empty()) return body;  // validation rules this out
    insert_bound(set, 0, Trait::Display);
    const Token member = member_token(s.fields[0].member);
    quote(body, kCallSite, "::core::fmt::Display::fmt ( & self . $0 , __formatter )"_t, {&member});
    return body;
  }
  if (!s.attrs.display) return body;
  const Display& d = *s.attrs.display;
  set = d.format_bounds;
  TokenStream use = use_as_display(d.uses_as_display);
  TokenStream pat = fields_pat(s.fields);
  TokenStream write;
  display_tokens(write, d);
  // Destructuring `self` turns the fields into local variables, which the format arguments refer
  // to. A message need not mention every field, hence the allowed `unused_variables`.
  quote(body, kCallSite, "$0 # [ allow ( unused_variables , deprecated ) ] let Self $1 = self ; $2"_t,
        {&use, &pat, &write});
  return body;
}

}  // namespace faultry::expand_struct_detail

namespace faultry {

TokenStream impl_struct(Struct input, ExpandOptions options) {
  using namespace expand_struct_detail;
  const syntax::Item& item = *input.item;
  const Header h = expand_parts::split_header(item, input.name);
  InferredBounds error_bounds;

  expand_parts::Pieces pieces;
  TokenStream source = source_body(input, error_bounds);
  if (!source.empty()) pieces.source_method = expand_parts::source_method(source);

  const Field* backtrace = backtrace_field(item, input.fields);
  if (backtrace && options.provide) {
    TokenStream request = ident_stream("request"_t, kCallSite);
    pieces.provide_method = expand_parts::provide_method(request, provide_body(input, *backtrace, request));
  }

  FormatBounds display_set;
  TokenStream display = display_body(input, display_set);
  if (!display.empty()) {
    // Kept apart from `error_bounds`, so that Display does not demand the source's `Error +
    // 'static` bound.
    InferredBounds display_bounds;
    expand_parts::insert_format_bounds(display_bounds, item, input.fields, display_set);
    TokenStream fmt_method;
    quote(fmt_method, kCallSite,
          "# [ allow ( clippy::used_underscore_binding ) ]"
          "fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result { $0 }"_t,
          {&display});
    expand_parts::display_impl(pieces.display_impl, item, h, display_bounds, fmt_method);
  }

  if (const Field* from = from_field(input.fields)) {
    // For an optional field, `From` takes the inner type: `Option<E>` yields `impl From<E>`.
    TokenStream from_type = unoptional_type(item, from->field_type);
    TokenStream init = from_initializer(item, *from, distinct_backtrace_field(backtrace, from));
    TokenStream construct;
    quote(construct, kCallSite, "$0 $1"_t, {&h.ty, &init});
    expand_parts::from_impl(pieces.from_impls, h, from_type, construct);
  }

  // Without provide, the backtrace it would hand over is type-checked all the
  // same, so that a source is accepted or rejected alike with and without it.
  if (backtrace && !options.provide && hands_over_backtrace(input, *backtrace)) {
    // A copy, since assemble still needs `h.ty`; check_backtrace appends the pattern and arm body
    // to the struct's name.
    TokenStream arm = h.ty;
    expand_parts::check_backtrace(arm, item, *backtrace);
    TokenStream body;
    quote(body, kCallSite, "match __value { $0 }"_t, {&arm});
    expand_parts::backtrace_check(pieces.backtrace_check, h, body);
  }

  // Must come after source_body, whose bounds are already in `error_bounds`; assemble adds the
  // bounds on `Self` to the same set.
  return expand_parts::assemble(item, h, error_bounds, pieces);
}

}  // namespace faultry
