// The derive's helper attributes in one attribute list: `#[error(...)]`,
// `#[source]`, `#[backtrace]` and `#[from]`. Only their own syntax and duplicates
// within the list are checked here; where each may stand is validation's concern.
#include "model/attr.hpp"

#include <stdint.h>

#include "format/fmt.hpp"
#include "syntax/cursor.hpp"
#include "syntax/literal.hpp"

namespace faultry::attr_detail {

constexpr const char* kErrorBare = "expected attribute arguments in parentheses: #[error(...)]";
constexpr const char* kErrorNameValue = "expected parentheses: #[error(...)]";
constexpr const char* kErrorEmpty = "unexpected end of input, expected string literal or `transparent`";
constexpr const char* kErrorFirstToken = "expected string literal or `transparent`";
constexpr const char* kAfterTransparent = "unexpected token";
constexpr const char* kDuplicateTransparent = "duplicate #[error(transparent)] attribute";
constexpr const char* kDuplicateDisplay = "only one #[error(...)] attribute is allowed";
constexpr const char* kNotBare = "unexpected token in attribute";

// The helper attributes other than `error`: each is a bare marker stored once.
enum class Marker : uint8_t { Source, Backtrace, From };
struct MarkerRow {
  const char* name;
  const char* duplicate;
  // `#[from(...)]` may belong to another derive, so a non-bare one is passed over;
  // the others report their arguments.
  bool args_allowed;
};
constexpr MarkerRow kMarkers[] = {
    {"source", "duplicate #[source] attribute", false},
    {"backtrace", "duplicate #[backtrace] attribute", false},
    {"from", "duplicate #[from] attribute", true},
};
static_assert(sizeof(kMarkers) / sizeof(kMarkers[0]) == static_cast<size_t>(Marker::From) + 1,
              "one row per marker");

const syntax::Attribute*& marker_slot(Attrs& attrs, Marker m) {
  switch (m) {
    case Marker::Source: return attrs.source_attr;
    case Marker::Backtrace: return attrs.backtrace_attr;
    case Marker::From: break;
  }
  return attrs.from_attr;
}

// An error at one token; a group is reported over its whole extent.
Error error_at_token(const Token& t, const char* message) { return error_at(t.span, message); }

Status parse_marker(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr, Marker m) {
  const MarkerRow& row = kMarkers[static_cast<size_t>(m)];
  const TokenBuffer& buf = *item.buf;
  if (attr.args != syntax::Attribute::Args::None) {
    if (row.args_allowed) return Status();
    const Token& at = buf[attr.args_tok];
    return error_at(attr.args == syntax::Attribute::Args::List ? at.open_span : at.span, kNotBare);
  }
  const syntax::Attribute*& slot = marker_slot(attrs, m);
  if (slot != nullptr) return error_spanning(buf, attr.range, row.duplicate);
  slot = &attr;
  return Status();
}

// `"format" [, args...]` after the literal has been seen at `c`.
Status parse_display(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr, Cursor& c,
                     TextArena& texts) {
  Display d;
  d.attribute = &attr;
  d.format_literal = c.bump();
  if (!c.eof()) {
    Cursor ahead = c;
    bool lone_comma = ahead.is_punct(',');
    if (lone_comma) {
      ahead.bump();
      lone_comma = ahead.eof();
    }
    if (!lone_comma) {
      FY_ASSIGN(d.arguments, parse_token_expr(c, false, texts));
    }
  }
  d.uses_write_macro = !d.arguments.empty();
  // Checked after the arguments, so a malformed second attribute reports its own
  // problem first.
  if (attrs.display) return error_spanning(*item.buf, attr.range, kDuplicateDisplay);
  attrs.display = move(d);
  return Status();
}

Status parse_transparent(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr, Cursor& c) {
  SpanId keyword = c.bump().span;
  if (attrs.transparent) return error_spanning(*item.buf, attr.range, kDuplicateTransparent);
  attrs.transparent = TransparentAttr{&attr, keyword};
  if (!c.eof()) return error_at_token(*c.peek(), kAfterTransparent);
  return Status();
}

// The helper an attribute stands for: its path is exactly one plain identifier.
enum class Helper : uint8_t { None, Error, Source, Backtrace, From };

Helper helper_of(const syntax::Item& item, const syntax::Attribute& attr) {
  if (!attr.single_ident || item.tok(attr.path_first).raw) return Helper::None;
  if (attr.ident.equals("error")) return Helper::Error;
  if (attr.ident.equals("source")) return Helper::Source;
  if (attr.ident.equals("backtrace")) return Helper::Backtrace;
  if (attr.ident.equals("from")) return Helper::From;
  return Helper::None;
}

}  // namespace faultry::attr_detail

namespace faultry {

Result<Attrs> get_attrs(const syntax::Item& item, View<syntax::Attribute> list, TextArena& texts) {
  Attrs attrs;
  FY_TRY(read_attrs(item, list, texts, attrs));
  return attrs;
}

Status read_attrs(const syntax::Item& item, View<syntax::Attribute> list, TextArena& texts, Attrs& attrs) {
  using attr_detail::Helper;
  using attr_detail::Marker;
  for (const syntax::Attribute& attr : list) {
    switch (attr_detail::helper_of(item, attr)) {
      case Helper::Error: FY_TRY(parse_error_attribute(item, attrs, attr, texts)); break;
      case Helper::Source: FY_TRY(attr_detail::parse_marker(item, attrs, attr, Marker::Source)); break;
      case Helper::Backtrace: FY_TRY(attr_detail::parse_marker(item, attrs, attr, Marker::Backtrace)); break;
      case Helper::From: FY_TRY(attr_detail::parse_marker(item, attrs, attr, Marker::From)); break;
      case Helper::None: break;
    }
  }
  return Status();
}

Status parse_error_attribute(const syntax::Item& item, Attrs& attrs, const syntax::Attribute& attr,
                             TextArena& texts) {
  const TokenBuffer& buf = *item.buf;
  switch (attr.args) {
    case syntax::Attribute::Args::None: return error_spanning(buf, attr.path, attr_detail::kErrorBare);
    case syntax::Attribute::Args::NameValue: return error_at(buf[attr.args_tok].span, attr_detail::kErrorNameValue);
    case syntax::Attribute::Args::List: break;
  }
  // The inside of the delimiters, on its own: running out reports at the closing one.
  uint32_t open = attr.args_tok;
  uint32_t close = buf.partner[open];
  Cursor c(&buf, open + 1, close, buf[close].span);

  const Token* first = c.peek();
  if (first == nullptr) return error_at(c.end_span(), attr_detail::kErrorEmpty);
  if (first->kind == TokKind::Literal && syntax::is_string_literal(*first)) {
    return attr_detail::parse_display(item, attrs, attr, c, texts);
  }
  if (first->is_ident("transparent")) return attr_detail::parse_transparent(item, attrs, attr, c);
  return attr_detail::error_at_token(*first, attr_detail::kErrorFirstToken);
}

}  // namespace faultry
