// Field roles: which field is the source, the `From` field and the backtrace, by the
// helper attributes first and then by convention (a field named `source`, a field
// whose type is named `Backtrace`). Pure queries over the model.
#pragma once


#include "model/ast.hpp"
#include "syntax/item.hpp"

namespace faultry {

const Field* from_field(const Vector<Field>& fields);
const Field* source_field(const Vector<Field>& fields);
const Field* backtrace_field(const syntax::Item& item, const Vector<Field>& fields);
const Field* distinct_backtrace_field(const Field* backtrace, const Field* from);
// The struct / variant form: none without a backtrace field.
const Field* distinct_backtrace_field(const syntax::Item& item, const Vector<Field>& fields);

bool type_is_backtrace(const syntax::Item& item, syntax::TypeId ty);
// `E` of a type written `Option<E>` (any path whose last segment is `Option` with
// one type argument), else kNoType: the optional source, from or backtrace field.
syntax::TypeId type_parameter_of_option(const syntax::Item& item, syntax::TypeId ty);
bool field_is_backtrace(const syntax::Item& item, const Field& f);
// The span generated source code carries: the `source` or `from` attribute's path,
// else the member's span.
SpanId source_span(const syntax::Item& item, const Field& f);

bool enum_has_source(const Enum& e);
bool enum_has_display(const Enum& e);
bool enum_has_backtrace(const Enum& e);

}  // namespace faultry
