// The engine's model of the item that derives Error: a struct or an enum, its
// variants and fields, each with its helper attributes parsed. The model points
// into the syntax tree (syntax::Item), which outlives it, and owns its lists, the
// identifiers it copies and the parsed attributes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format/fmt.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"
#include "syntax/tokens.hpp"

namespace faultry {

// The elements of a vector as a plain range of pointers (a View, as the syntax
// tree holds its lists).
template <class T>
inline View<T> each(const Vector<T>& v) {
  View<T> r;
  r.first = v.data();
  r.count = static_cast<uint32_t>(v.size());
  return r;
}

// An identifier of the input: its text (without `r#`) and span.
struct Ident {
  Text text;
  bool raw = false;
  SpanId span = kCallSite;
  // Copied from an input token the bridge has already checked: the identifier
  // made from it again need not be checked (see `token()`).
  bool known = false;
  // The identifier token again, at its own span, keeping what the bridge knows of it.
  Token token() const;
  // The text as written, with `r#` for a raw identifier.
  String written() const { return (raw ? String("r#") : String()).append(text.data(), text.size()); }
};

// A field that a display formats with a trait: what the bound it may need is made of.
struct FormatBound {
  size_t index = 0;  // position of the field in its list
  Trait trait = Trait::Display;
};
// Ordered by index, then trait; no duplicates. insert_bound keeps it so.
using FormatBounds = PodVector<FormatBound>;
void insert_bound(FormatBounds& set, size_t index, Trait trait);

// One parsed display attribute: `#[error("format", args...)]`.
struct Display {
  const syntax::Attribute* attribute = nullptr;  // the whole `#[error(...)]`
  Token format_literal;                          // the string literal
  TokenStream arguments;                         // begins with the comma after the literal when not empty
  bool uses_write_macro = false;
  bool uses_as_display = false;
  FormatBounds format_bounds;
};

// A value that may be absent: the part of std::optional the model uses, as one
// plain member and a flag (std::optional's layers cost every copy and move of
// an attribute set at -O0).
template <class T>
class Maybe {
 public:
  Maybe() = default;
  Maybe(T value) : value_(move(value)), present_(true) {}  // NOLINT: as std::optional
  explicit operator bool() const { return present_; }
  bool has_value() const { return present_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  bool present_ = false;
};

struct TransparentAttr {
  const syntax::Attribute* attribute = nullptr;  // the whole `#[error(transparent)]`
  SpanId keyword_span = kCallSite;               // the `transparent` identifier
};

// The helper attributes of one attribute list.
struct Attrs {
  Maybe<Display> display;
  const syntax::Attribute* source_attr = nullptr;
  const syntax::Attribute* backtrace_attr = nullptr;
  const syntax::Attribute* from_attr = nullptr;
  Maybe<TransparentAttr> transparent;
};

// How a field is reached: by name, or by position (with the span its generated
// references carry).
struct FieldMember {
  bool named = false;
  Ident ident;         // named
  uint32_t index = 0;  // positional
  SpanId span = kCallSite;
  // Positional: the index as written after `self .` (`0`), and the name the
  // generated patterns bind the field to (`_0`).
  Text index_text;
  Text binding;
};
// Same name text, or same index; spans play no part.
bool same_member(const FieldMember& a, const FieldMember& b);
SpanId member_span(const FieldMember& m);

struct Field {
  const syntax::Field* syntax = nullptr;
  Attrs attrs;
  FieldMember member;
  syntax::TypeId field_type = syntax::kNoType;
  bool mentions_type_param = false;
};

struct Variant {
  const syntax::Variant* syntax = nullptr;
  Attrs attrs;  // own, completed by inheritance from the enum
  Ident name;
  Vector<Field> fields;
};

struct Struct {
  const syntax::Item* item = nullptr;  // generics, types and tokens
  Attrs attrs;
  Ident name;
  Vector<Field> fields;
};

struct Enum {
  const syntax::Item* item = nullptr;
  Attrs attrs;  // the enum's own, never changed by inheritance
  Ident name;
  Vector<Variant> variants;
};

struct Input {
  bool is_enum = false;
  Struct struct_;  // when !is_enum
  Enum enum_;      // when is_enum
};

// Builds the model; a union, or a malformed helper attribute, is an error. The
// texts it makes (rewritten format strings, generated names) go to `texts`.
Result<Input> input_from_syntax(const syntax::Item& item, TextArena& texts);

// The span of a display's format literal, else of a transparent keyword, else
// `otherwise`.
SpanId attrs_span(const Attrs& attrs, SpanId otherwise);

}  // namespace faultry
