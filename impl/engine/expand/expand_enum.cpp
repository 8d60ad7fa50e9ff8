// The implementations generated for an enum: the error trait with one match arm
// per variant in `source` and `provide`, Display with one arm per variant, and one
// From per variant that has a field marked `from`.

#include "expand/expand.hpp"
#include "expand/expand_parts.hpp"
#include "format/fmt.hpp"
#include "model/generics.hpp"
#include "model/prop.hpp"
#include "syntax/quote.hpp"

namespace faultry::expand_enum_detail {

using expand_parts::Header;

// `Ty :: Variant`
TokenStream variant_path(const Header& h, const Variant& v) {
  // `$0 :: $1`, made directly: every arm of every variant asks for it.
  TokenStream out;
  out.toks.reserve(h.ty.size() + 3);
  out.append(h.ty);
  push_punct(out, ':', true, kCallSite);
  push_punct(out, ':', false, kCallSite);
  out.toks.push_back(v.name.token());
  return out;
}

void source_arm(TokenStream& out, const syntax::Item& item, const Header& h, const Variant& v,
                InferredBounds& error_bounds) {
  TokenStream path = variant_path(h, v);
  if (v.attrs.transparent && !v.fields.empty()) {
    const Field& f = v.fields[0];
    if (f.mentions_type_param) {
      TokenStream bound;
      quote(bound, kCallSite, "std::error::Error"_t);
      error_bounds.insert(type_tokens(item, f.field_type), bound);
    }
    const Token member = member_token(f.member);
    // The binding is reported at the keyword but must resolve to the pattern's.
    Token binding = ident_token("transparent"_t, v.attrs.transparent->keyword_span);
    binding.resolved_elsewhere = true;  // at the call site
    TokenStream call;
    quote(call, v.attrs.transparent->keyword_span, "std::error::Error::source ( $0 . as_dyn_error ( ) )"_t,
          {&binding});
    quote(out, kCallSite, "$0 { $1 : transparent } => $2 ,"_t, {&path, &member, &call});
    return;
  }
  if (const Field* source = source_field(v.fields)) {
    if (source->mentions_type_param) {
      TokenStream bound;
      quote(bound, kCallSite, "std::error::Error + 'static"_t);
      error_bounds.insert(unoptional_type(item, source->field_type), bound);
    }
    const Token member = member_token(source->member);
    TokenStream as_ref = expand_parts::as_ref(item, *source);
    TokenStream as_dyn;
    quote(as_dyn, source_span(item, *source), ". as_dyn_error ( )"_t);
    quote(out, kCallSite, "$0 { $1 : source , .. } => ::core::option::Option::Some ( source $2 $3 ) ,"_t,
          {&path, &member, &as_ref, &as_dyn});
    return;
  }
  quote(out, kCallSite, "$0 { .. } => ::core::option::Option::None ,"_t, {&path});
}

// Forwards the request to the source bound as `source`; `span` is the member's.
void source_provide(TokenStream& out, const syntax::Item& item, const Field& source, SpanId span,
                    const TokenStream& request) {
  const TokenStream binding = ident_stream("source"_t, kCallSite);
  expand_parts::on_value(out, span, item, source, "source"_t, binding, binding, "$0 . faultry_provide ( $1 ) ;"_t,
                         &request);
}

// Which of the provide arms a variant gets (see provide_arm).
enum class ProvideArm { Nothing, SourceThenBacktrace, SourceOnly, BacktraceOnly };

ProvideArm provide_arm_kind(const Field* source, const Field* backtrace) {
  if (!backtrace) return ProvideArm::Nothing;
  if (source && !backtrace->attrs.backtrace_attr) return ProvideArm::SourceThenBacktrace;
  if (source && same_member(source->member, backtrace->member)) return ProvideArm::SourceOnly;
  return ProvideArm::BacktraceOnly;
}

void provide_arm(TokenStream& out, const syntax::Item& item, const Header& h, const Variant& v,
                 const TokenStream& request) {
  TokenStream path = variant_path(h, v);
  const Field* backtrace = backtrace_field(item, v.fields);
  const Field* source = source_field(v.fields);
  const ProvideArm kind = provide_arm_kind(source, backtrace);
  // (i) nothing to provide
  if (kind == ProvideArm::Nothing) {
    quote(out, kCallSite, "$0 { .. } => { }"_t, {&path});
    return;
  }
  const Token bt_member = member_token(backtrace->member);
  TokenStream bt_binding = ident_stream("backtrace"_t, kCallSite);
  TokenStream block;
  // (ii) a backtrace found by its type: the source's own comes first, then ours.
  if (kind == ProvideArm::SourceThenBacktrace) {
    const Token src_member = member_token(source->member);
    quote(block, kCallSite, "use faultry::__private::FaultryProvide as _ ;"_t);
    source_provide(block, item, *source, member_span(source->member), request);
    expand_parts::provide_backtrace(block, item, *backtrace, request, bt_binding);
    quote(out, kCallSite, "$0 { $1 : backtrace , $2 : source , .. } => { $3 }"_t,
          {&path, &bt_member, &src_member, &block});
    return;
  }
  // (iii) the source marked as the backtrace: it provides its own.
  if (kind == ProvideArm::SourceOnly) {
    quote(block, kCallSite, "use faultry::__private::FaultryProvide as _ ;"_t);
    source_provide(block, item, *source, member_span(backtrace->member), request);
    quote(out, kCallSite, "$0 { $1 : source , .. } => { $2 }"_t, {&path, &bt_member, &block});
    return;
  }
  // (iv) a backtrace of our own; a marked backtrace beside a source means the
  // source is not asked.
  expand_parts::provide_backtrace(block, item, *backtrace, request, bt_binding);
  quote(out, kCallSite, "$0 { $1 : backtrace , .. } => { $2 }"_t, {&path, &bt_member, &block});
}

// Without `provide`, the arm that checks what provide_arm would hand over as the
// backtrace; false (nothing written) for a variant that hands over none.
bool backtrace_check_arm(TokenStream& out, const syntax::Item& item, const Header& h, const Variant& v) {
  const Field* backtrace = backtrace_field(item, v.fields);
  const ProvideArm kind = provide_arm_kind(source_field(v.fields), backtrace);
  if (kind != ProvideArm::SourceThenBacktrace && kind != ProvideArm::BacktraceOnly) return false;
  TokenStream path = variant_path(h, v);
  out.append(path);
  expand_parts::check_backtrace(out, item, *backtrace);
  return true;
}

// The arm's write statement, with the variant's format bounds added to `set`.
void display_arm(TokenStream& out, const syntax::Item& item, const Header& h, const Variant& v,
                 InferredBounds& display_bounds) {
  FormatBounds set;
  TokenStream display;
  if (v.attrs.display) {
    set = v.attrs.display->format_bounds;
    display_tokens(display, *v.attrs.display);
  } else if (!v.fields.empty()) {  // transparent
    const Token only = binding_token(v.fields[0].member);
    insert_bound(set, 0, Trait::Display);
    quote(display, kCallSite, "::core::fmt::Display::fmt ( $0 , __formatter )"_t, {&only});
  } else {
    quote(display, kCallSite, "::core::unreachable ! ( )"_t);  // validation rules this out
  }
  expand_parts::insert_format_bounds(display_bounds, item, v.fields, set);
  TokenStream path = variant_path(h, v);
  TokenStream pat = fields_pat(v.fields);
  quote(out, kCallSite, "$0 $1 => $2"_t, {&path, &pat, &display});
}

}  // namespace faultry::expand_enum_detail

namespace faultry {

TokenStream impl_enum(Enum input, ExpandOptions options) {
  using namespace expand_enum_detail;
  const syntax::Item& item = *input.item;
  const Header h = expand_parts::split_header(item, input.name);
  InferredBounds error_bounds;

  expand_parts::Pieces pieces;
  if (enum_has_source(input)) {
    TokenStream arms;
    for (const Variant& v : each(input.variants)) source_arm(arms, item, h, v, error_bounds);
    TokenStream body;
    quote(body, kCallSite, "# [ allow ( deprecated ) ] match self { $0 }"_t, {&arms});
    pieces.source_method = expand_parts::source_method(body);
  }

  if (options.provide && enum_has_backtrace(input)) {
    TokenStream request = ident_stream("request"_t, kCallSite);
    TokenStream arms;
    for (const Variant& v : each(input.variants)) provide_arm(arms, item, h, v, request);
    TokenStream body;
    quote(body, kCallSite, "# [ allow ( deprecated ) ] match self { $0 }"_t, {&arms});
    pieces.provide_method = expand_parts::provide_method(request, body);
  }

  if (enum_has_display(input)) {
    InferredBounds display_bounds;
    bool any_as_display = false;
    for (const Variant& v : each(input.variants)) {
      if (v.attrs.display && v.attrs.display->uses_as_display) any_as_display = true;
    }
    TokenStream use = use_as_display(any_as_display);
    // An empty enum has no value to match on; `* self` makes the empty match
    // type-check as `!`.
    TokenStream void_deref;
    if (input.variants.empty()) push_punct(void_deref, '*', false, kCallSite);
    TokenStream arms;
    for (const Variant& v : each(input.variants)) {
      display_arm(arms, item, h, v, display_bounds);
      push_punct(arms, ',', false, kCallSite);
    }
    TokenStream fmt_method;
    quote(fmt_method, kCallSite,
          "fn fmt ( & self , __formatter : & mut ::core::fmt::Formatter ) -> ::core::fmt::Result {"
          "  $0"
          "  # [ allow ( unused_variables , deprecated , clippy::used_underscore_binding ) ]"
          "  match $1 self { $2 }"
          "}"_t,
          {&use, &void_deref, &arms});
    expand_parts::display_impl(pieces.display_impl, item, h, display_bounds, fmt_method);
  }

  for (const Variant& v : each(input.variants)) {
    const Field* from = from_field(v.fields);
    if (!from) continue;
    TokenStream from_type = unoptional_type(item, from->field_type);
    TokenStream init = from_initializer(item, *from, distinct_backtrace_field(item, v.fields));
    TokenStream path = variant_path(h, v);
    TokenStream construct;
    quote(construct, kCallSite, "$0 $1"_t, {&path, &init});
    expand_parts::from_impl(pieces.from_impls, h, from_type, construct);
  }

  // Without provide, the backtraces it would hand over are type-checked all the
  // same, so that a source is accepted or rejected alike with and without it.
  if (!options.provide && enum_has_backtrace(input)) {
    TokenStream arms;
    bool every_variant = true;
    for (const Variant& v : each(input.variants)) every_variant &= backtrace_check_arm(arms, item, h, v);
    if (!arms.empty()) {
      if (!every_variant) quote(arms, kCallSite, "_ => { }"_t);
      TokenStream body;
      quote(body, kCallSite, "match __value { $0 }"_t, {&arms});
      expand_parts::backtrace_check(pieces.backtrace_check, h, body);
    }
  }

  return expand_parts::assemble(item, h, error_bounds, pieces);
}

}  // namespace faultry
