// The output conventions that the struct and enum expansions share: attributes and
// headers of the generated implementations, method signatures, and the statements
// that hand a backtrace or a source to a request. Bodies in expand.cpp.
#pragma once

#include "model/ast.hpp"
#include "model/generics.hpp"
#include "syntax/item.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"

namespace faultry::expand_parts {

// What every implementation header of one item is made of.
struct Header {
  TokenStream ty;             // the item's name, with its span
  TokenStream impl_generics;  // after `impl`
  TokenStream ty_generics;    // after the type
  TokenStream where_clause;   // the item's own
  bool allow_deprecated = false;  // see allows_deprecated
};
Header split_header(const syntax::Item& item, const Ident& name);

// `# [ allow ( unused_qualifications ) ] # [ automatically_derived ]`, then
// `# [ allow ( deprecated ) ]` when asked.
void impl_attributes(TokenStream& out, bool allow_deprecated);

// The error implementation around the two optional methods (empty streams when
// absent), with the item's where clause augmented by `bounds`.
void error_impl(TokenStream& out, const syntax::Item& item, const Header& h, const InferredBounds& bounds,
                const TokenStream& source_method, const TokenStream& provide_method);
// `fn source ...` around a body, after the `AsDynError` import.
TokenStream source_method(const TokenStream& body);
// `fn provide ...` with `request` as its parameter.
TokenStream provide_method(const TokenStream& request, const TokenStream& body);
// The Display implementation around an `fmt` method.
void display_impl(TokenStream& out, const syntax::Item& item, const Header& h, const InferredBounds& bounds,
                  const TokenStream& fmt_method);
// `impl From<from_type> for ty` whose `from` evaluates `construct`.
void from_impl(TokenStream& out, const Header& h, const TokenStream& from_type, const TokenStream& construct);

// `. as_ref ( ) ?` on the source's member span when the source is optional.
TokenStream as_ref(const syntax::Item& item, const Field& source);
// The statement `stmt` on the value of `field`, whose `$0` is the value and `$1`
// is `arg`. For an optional field it runs on what the option holds,
//   if let ::core::option::Option::Some ( binding ) = place { stmt }
// with `$0` the binding (a word of the template language, as `binding` is);
// otherwise `$0` is `value`, the field's value itself. The template's tokens
// carry `span`.
void on_value(TokenStream& out, SpanId span, const syntax::Item& item, const Field& field, StaticText binding,
              const TokenStream& place, const TokenStream& value, StaticText stmt, Splice arg);
// `request . provide_ref :: < std::backtrace::Backtrace > ( place ) ;`, on what
// the option holds for an optional backtrace (on_value).
void provide_backtrace(TokenStream& out, const syntax::Item& item, const Field& backtrace, const TokenStream& request,
                       const TokenStream& place);
// Without `std::error::Request` there is no provide method, but the backtrace it
// would hand over is type-checked all the same, by
//   # [ allow ( dead_code , deprecated , non_shorthand_field_patterns , single_use_lifetimes ,
//               unused_qualifications ) ]
//   const _ : ( ) = { fn __faultry_backtrace_check <impl generics> ( __value : & Ty <ty generics> )
//                     <where clause> { body } } ;
// whose body matches `__value` with the arms of check_backtrace, each in place of
// a `provide_ref`:
//   { member : backtrace , .. } => { let _ : & std::backtrace::Backtrace = backtrace ; }
// (after the struct's name or the variant's path), or for an optional backtrace
//   ... => { if let ::core::option::Option::Some ( backtrace ) = backtrace {
//            let _ : & std::backtrace::Backtrace = backtrace ; } }
// Nothing runs. The binding and the check are written at the field (see
// backtrace_check_span), so that is where the compiler reports a wrong type.
void backtrace_check(TokenStream& out, const Header& h, const TokenStream& body);
void check_backtrace(TokenStream& out, const syntax::Item& item, const Field& backtrace);
SpanId backtrace_check_span(const syntax::Item& item, const Field& backtrace);
// What one item's expansion is made of, each piece empty when the item has none.
struct Pieces {
  TokenStream source_method;   // inside the error implementation
  TokenStream provide_method;  // inside the error implementation
  TokenStream display_impl;
  TokenStream from_impls;
  TokenStream backtrace_check;
};
// The error implementation around its methods, with `error_bounds` and the
// bounds on `Self` (insert_self_bounds), then the other pieces in their order.
TokenStream assemble(const syntax::Item& item, const Header& h, InferredBounds& error_bounds, const Pieces& pieces);
// `(Self, Debug)` and `(Self, Display)` for an item with type parameters.
void insert_self_bounds(InferredBounds& bounds, const syntax::Item& item);
// The bounds of one formatted field list into `bounds`.
void insert_format_bounds(InferredBounds& bounds, const syntax::Item& item, const Vector<Field>& fields,
                          const FormatBounds& set);

}  // namespace faultry::expand_parts
