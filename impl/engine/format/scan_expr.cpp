// The expression skipper: steps over one format argument expression to learn
// where the next argument begins. It builds nothing; it only has to tell a comma
// that ends an argument from one inside `|a, b| a` or `f::<A, B>()`, `a == b`
// from `a = b`, and the body of `if`/`match`/`while`/`for` from a struct literal.
//
// The recognizer is data: tables of rows (test, argument, action, target) and one
// loop that runs the first matching row of the current table.
#include "format/scan_expr.hpp"

#include <stddef.h>
#include <stdint.h>

#include "syntax/item.hpp"
#include "syntax/literal.hpp"
#include "syntax/words.hpp"

namespace faultry::scan_detail {

constexpr const char* kUnsupported = "unsupported expression";

enum class Test : uint8_t {
  ExactWord,           // a plain identifier with the row's text
  ExactPunct,          // the row's punctuation, joint but for its last character
  TakeAnyToken,        // one token tree
  TakeBinaryOperator,  // one of kBinaryOperators
  TakeBraceGroup,
  TakeAnyGroup,         // any delimiter, invisible groups included
  TakePlainIdentifier,  // an identifier that is no reserved word (raw ones qualify)
  TakeLifetime,
  TakeLiteral,          // a literal, `true`, `false`, or `-` and a number
  TakeNestedBody,       // a brace group while a control-flow head waits for it
  RequirePath,          // a path in expression position, or fail
  OptionalTurbofish,    // `::<...>` when `::` follows; a malformed one fails
  RequireType,          // one type without a top-level `+`, or fail
  ExpressionCanStart,   // looks only
  Always,
  ArgumentEnd,  // end of tokens or `,`; looks only
};

constexpr size_t kTestCount = static_cast<size_t>(Test::ArgumentEnd) + 1;
static_assert(kTestCount == 16, "sixteen tests");

enum class Action : uint8_t {
  GoTo,         // continue with the row's target
  EnterNested,  // a head whose brace body is still to come; target is Init
  LeaveNested,  // that body was taken; target is Postfix
  Accept,       // done, when no head is pending
};

enum class Table : uint8_t {
  Init,
  Postfix,
  Pattern,
  Range,
  Closure,
  ClosureArgs,
  ClosureRet,
  BreakLabel,
  BreakValue,
  Continue,
  Return,
  Reference,
  Raw,
  Path,
  Dot,
  Method,
  For,
  IfThen,
  IfElse,
  Async,
  Block,
  Const,
  // The four one-row tables.
  AttrBody,
  LabelColon,
  CastType,
  ClosureRetType,
  Count,
};

struct Row {
  Test test;
  const char* arg;  // ExactWord and ExactPunct; nullptr otherwise
  Action action;
  Table target;  // where the scan goes on; ignored by Accept
};

// Binary operators in testing order: a longer operator before any operator it
// begins with, so the first match is the whole operator. A plain `=` is none.
constexpr const char* kBinaryOperators[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=",  //
    "&&", "||", "<<", ">>", "==", "<=", "!=", ">=",                //
    "+",  "-",  "*",  "/",  "%",  "^",  "&",  "|",  "<",   ">",
};
constexpr size_t kBinaryOperatorCount = sizeof(kBinaryOperators) / sizeof(kBinaryOperators[0]);
static_assert(kBinaryOperatorCount == 28, "28 binary operators");

// Punctuation that can begin an expression (`break -1`, `return &x`, `break ..`),
// unless it begins one of the operators beside it (`return != x` is no operand).
struct StartPunct {
  const char* op;
  const char* unless[2];
};
constexpr StartPunct kExpressionStartPunct[] = {
    {"!", {"!=", nullptr}}, {"-", {"-=", "->"}},  {"*", {"*=", nullptr}},  {"|", {"|=", nullptr}},
    {"&", {"&=", nullptr}}, {"..", {nullptr, nullptr}}, {"<", {"<=", "<<="}}, {"::", {nullptr, nullptr}},
    {"#", {nullptr, nullptr}},
};
static_assert(sizeof(kExpressionStartPunct) / sizeof(kExpressionStartPunct[0]) == 9,
              "nine punctuation starts besides a lifetime");


// `#[attr] x`, after the `#`.
constexpr Row kAttrBody[] = {
    {Test::TakeAnyGroup, nullptr, Action::GoTo, Table::Init},
};
// `'outer: loop {}`, after the label.
constexpr Row kLabelColon[] = {
    {Test::ExactPunct, ":", Action::GoTo, Table::Init},
};
// `x as u8`, after `as`.
constexpr Row kCastType[] = {
    {Test::RequireType, nullptr, Action::GoTo, Table::Postfix},
};
// `|x| -> u8 { x }`, after `->`.
constexpr Row kClosureRetType[] = {
    {Test::RequireType, nullptr, Action::GoTo, Table::Block},
};

// The start of an operand: `a + b` before `a` and before `b`; `!x` before `x`.
constexpr Row kInit[] = {
    {Test::TakeAnyGroup, nullptr, Action::GoTo, Table::Postfix},
    {Test::ExactWord, "async", Action::GoTo, Table::Async},
    {Test::ExactWord, "break", Action::GoTo, Table::BreakLabel},
    {Test::ExactWord, "const", Action::GoTo, Table::Const},
    {Test::ExactWord, "continue", Action::GoTo, Table::Continue},
    {Test::ExactWord, "for", Action::GoTo, Table::For},
    {Test::ExactWord, "if", Action::EnterNested, Table::Init},
    {Test::ExactWord, "let", Action::GoTo, Table::Pattern},
    {Test::ExactWord, "loop", Action::GoTo, Table::Block},
    {Test::ExactWord, "match", Action::EnterNested, Table::Init},
    {Test::ExactWord, "move", Action::GoTo, Table::Closure},
    {Test::ExactWord, "return", Action::GoTo, Table::Return},
    {Test::ExactWord, "static", Action::GoTo, Table::Closure},
    {Test::ExactWord, "unsafe", Action::GoTo, Table::Block},
    {Test::ExactWord, "while", Action::EnterNested, Table::Init},
    {Test::ExactWord, "yield", Action::GoTo, Table::Return},
    {Test::ExactWord, "_", Action::GoTo, Table::Postfix},
    {Test::ExactPunct, "!", Action::GoTo, Table::Init},
    {Test::ExactPunct, "#", Action::GoTo, Table::AttrBody},
    {Test::ExactPunct, "&", Action::GoTo, Table::Reference},
    {Test::ExactPunct, "*", Action::GoTo, Table::Init},
    {Test::ExactPunct, "-", Action::GoTo, Table::Init},
    {Test::ExactPunct, "..=", Action::GoTo, Table::Init},
    {Test::ExactPunct, "..", Action::GoTo, Table::Range},
    {Test::ExactPunct, "|", Action::GoTo, Table::ClosureArgs},
    {Test::TakeLifetime, nullptr, Action::GoTo, Table::LabelColon},
    {Test::TakeLiteral, nullptr, Action::GoTo, Table::Postfix},
    {Test::RequirePath, nullptr, Action::GoTo, Table::Path},
};

// After a complete operand: `a.b(c)?` before `.`, before `(c)`, before `?`; and
// `a + b` before `+`.
constexpr Row kPostfix[] = {
    {Test::ExactWord, "as", Action::GoTo, Table::CastType},
    {Test::ExactPunct, "..=", Action::GoTo, Table::Init},
    {Test::ExactPunct, "..", Action::GoTo, Table::Range},
    {Test::ExactPunct, ".", Action::GoTo, Table::Dot},
    {Test::ExactPunct, "?", Action::GoTo, Table::Postfix},
    {Test::TakeBinaryOperator, nullptr, Action::GoTo, Table::Init},
    {Test::ExactPunct, "=", Action::GoTo, Table::Init},
    {Test::TakeNestedBody, nullptr, Action::GoTo, Table::IfThen},
    {Test::TakeAnyGroup, nullptr, Action::GoTo, Table::Postfix},
    {Test::ArgumentEnd, nullptr, Action::Accept, Table::Init},
};

// A pattern: `let Some(x) = y` after `let`; `for (i, x) in v {}` after `for`.
constexpr Row kPattern[] = {
    {Test::TakeAnyGroup, nullptr, Action::GoTo, Table::Pattern},
    {Test::ExactWord, "box", Action::GoTo, Table::Pattern},
    {Test::ExactWord, "in", Action::EnterNested, Table::Init},
    {Test::ExactWord, "mut", Action::GoTo, Table::Pattern},
    {Test::ExactWord, "ref", Action::GoTo, Table::Pattern},
    {Test::ExactWord, "_", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "!", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "&", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "..=", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "..", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "=", Action::GoTo, Table::Init},
    {Test::ExactPunct, "@", Action::GoTo, Table::Pattern},
    {Test::ExactPunct, "|", Action::GoTo, Table::Pattern},
    {Test::TakeLiteral, nullptr, Action::GoTo, Table::Pattern},
    {Test::RequirePath, nullptr, Action::GoTo, Table::Pattern},
};

// After `..`: `a..b` before `b`, or `a..` at its end.
constexpr Row kRange[] = {
    {Test::ExactPunct, "..=", Action::GoTo, Table::Init},
    {Test::ExactPunct, "..", Action::GoTo, Table::Range},
    {Test::ExactPunct, ".", Action::GoTo, Table::Dot},
    {Test::TakeNestedBody, nullptr, Action::GoTo, Table::IfThen},
    {Test::ArgumentEnd, nullptr, Action::Accept, Table::Init},
    {Test::Always, nullptr, Action::GoTo, Table::Init},
};

// Closure qualifiers: `move |x| x` after `move`; `for<'a> |x: &'a u8| x` after `for`.
constexpr Row kClosure[] = {
    {Test::ExactWord, "async", Action::GoTo, Table::Closure},
    {Test::ExactWord, "move", Action::GoTo, Table::Closure},
    {Test::ExactPunct, ",", Action::GoTo, Table::Closure},
    {Test::ExactPunct, ">", Action::GoTo, Table::Closure},
    {Test::ExactPunct, "|", Action::GoTo, Table::ClosureArgs},
    {Test::TakeLifetime, nullptr, Action::GoTo, Table::Closure},
};

// Inside the parameter list: `|a, b| a` after the first `|`, up to the second.
constexpr Row kClosureArgs[] = {
    {Test::ExactPunct, "|", Action::GoTo, Table::ClosureRet},
    {Test::TakeAnyToken, nullptr, Action::GoTo, Table::ClosureArgs},
};

// After the parameters: `|x| -> u8 { x }` before `->`, `|x| x + 1` before `x`.
constexpr Row kClosureRet[] = {
    {Test::ExactPunct, "->", Action::GoTo, Table::ClosureRetType},
    {Test::Always, nullptr, Action::GoTo, Table::Init},
};

// After `break`: `break 'outer value` before `'outer`.
constexpr Row kBreakLabel[] = {
    {Test::TakeLifetime, nullptr, Action::GoTo, Table::BreakValue},
    {Test::Always, nullptr, Action::GoTo, Table::BreakValue},
};

// After `break` and its label: `break 'l x` before `x`, or a bare `break`.
constexpr Row kBreakValue[] = {
    {Test::TakeNestedBody, nullptr, Action::GoTo, Table::IfThen},
    {Test::ExpressionCanStart, nullptr, Action::GoTo, Table::Init},
    {Test::Always, nullptr, Action::GoTo, Table::Postfix},
};

// After `continue`: `continue 'outer` before `'outer`.
constexpr Row kContinue[] = {
    {Test::TakeLifetime, nullptr, Action::GoTo, Table::Postfix},
    {Test::Always, nullptr, Action::GoTo, Table::Postfix},
};

// After `return` or `yield`: `return x` before `x`, or a bare `return`.
constexpr Row kReturn[] = {
    {Test::ExpressionCanStart, nullptr, Action::GoTo, Table::Init},
    {Test::Always, nullptr, Action::GoTo, Table::Postfix},
};

// After `&`: `&mut v` before `mut`, `&raw const p` before `raw`.
constexpr Row kReference[] = {
    {Test::ExactWord, "mut", Action::GoTo, Table::Init},
    {Test::ExactWord, "raw", Action::GoTo, Table::Raw},
    {Test::Always, nullptr, Action::GoTo, Table::Init},
};

// After `&raw`: `&raw const p` before `const`; `&raw` alone borrows a variable.
constexpr Row kRaw[] = {
    {Test::ExactWord, "const", Action::GoTo, Table::Init},
    {Test::ExactWord, "mut", Action::GoTo, Table::Init},
    {Test::Always, nullptr, Action::GoTo, Table::Postfix},
};

// After a path: `m!(x)` and `a != b` before `!`, `if c { }` before `{`.
constexpr Row kPath[] = {
    {Test::ExactPunct, "!=", Action::GoTo, Table::Init},
    {Test::ExactPunct, "!", Action::GoTo, Table::Init},
    {Test::TakeNestedBody, nullptr, Action::GoTo, Table::IfThen},
    {Test::Always, nullptr, Action::GoTo, Table::Postfix},
};

// After a `.`: `a.b()`, `t.0`, `f.await` before the member.
constexpr Row kDot[] = {
    {Test::ExactWord, "await", Action::GoTo, Table::Postfix},
    {Test::TakePlainIdentifier, nullptr, Action::GoTo, Table::Method},
    {Test::TakeLiteral, nullptr, Action::GoTo, Table::Postfix},
};

// After a member name: `a.b::<T>()` before `::`.
constexpr Row kMethod[] = {
    {Test::OptionalTurbofish, nullptr, Action::GoTo, Table::Postfix},
};

// After `for`: `for<'a> |x| x` before `<`, `for i in v {}` before `i`.
constexpr Row kFor[] = {
    {Test::ExactPunct, "<", Action::GoTo, Table::Closure},
    {Test::Always, nullptr, Action::GoTo, Table::Pattern},
};

// After the body of a head: `if c { x } else { y }` before `else`.
constexpr Row kIfThen[] = {
    {Test::ExactWord, "else", Action::GoTo, Table::IfElse},
    {Test::Always, nullptr, Action::LeaveNested, Table::Postfix},
};

// After `else`: `else if d { }` before `if`, `else { z }` before `{`.
constexpr Row kIfElse[] = {
    {Test::ExactWord, "if", Action::GoTo, Table::Init},
    {Test::TakeBraceGroup, nullptr, Action::LeaveNested, Table::Postfix},
};

// After `async`: `async move { }` before `move`, `async |x| x` before `|`; else
// `async + 1`, where it is a 2015 name.
constexpr Row kAsync[] = {
    {Test::ExactWord, "move", Action::GoTo, Table::Async},
    {Test::ExactPunct, "|", Action::GoTo, Table::ClosureArgs},
    {Test::TakeBraceGroup, nullptr, Action::GoTo, Table::Postfix},
    {Test::Always, nullptr, Action::GoTo, Table::Path},
};

// A block after `loop`, `unsafe` or a closure's return type: `loop { }` before `{`.
constexpr Row kBlock[] = {
    {Test::TakeBraceGroup, nullptr, Action::GoTo, Table::Postfix},
};

// After `const`: `const { 1 }` before `{`, `const |x| x` before `|`.
constexpr Row kConst[] = {
    {Test::ExactPunct, "|", Action::GoTo, Table::ClosureArgs},
    {Test::TakeBraceGroup, nullptr, Action::GoTo, Table::Postfix},
};

struct TableRows {
  Table id;
  const Row* rows;
  size_t count;
};

constexpr TableRows kTables[] = {
    {Table::Init, kInit, sizeof(kInit) / sizeof(Row)},
    {Table::Postfix, kPostfix, sizeof(kPostfix) / sizeof(Row)},
    {Table::Pattern, kPattern, sizeof(kPattern) / sizeof(Row)},
    {Table::Range, kRange, sizeof(kRange) / sizeof(Row)},
    {Table::Closure, kClosure, sizeof(kClosure) / sizeof(Row)},
    {Table::ClosureArgs, kClosureArgs, sizeof(kClosureArgs) / sizeof(Row)},
    {Table::ClosureRet, kClosureRet, sizeof(kClosureRet) / sizeof(Row)},
    {Table::BreakLabel, kBreakLabel, sizeof(kBreakLabel) / sizeof(Row)},
    {Table::BreakValue, kBreakValue, sizeof(kBreakValue) / sizeof(Row)},
    {Table::Continue, kContinue, sizeof(kContinue) / sizeof(Row)},
    {Table::Return, kReturn, sizeof(kReturn) / sizeof(Row)},
    {Table::Reference, kReference, sizeof(kReference) / sizeof(Row)},
    {Table::Raw, kRaw, sizeof(kRaw) / sizeof(Row)},
    {Table::Path, kPath, sizeof(kPath) / sizeof(Row)},
    {Table::Dot, kDot, sizeof(kDot) / sizeof(Row)},
    {Table::Method, kMethod, sizeof(kMethod) / sizeof(Row)},
    {Table::For, kFor, sizeof(kFor) / sizeof(Row)},
    {Table::IfThen, kIfThen, sizeof(kIfThen) / sizeof(Row)},
    {Table::IfElse, kIfElse, sizeof(kIfElse) / sizeof(Row)},
    {Table::Async, kAsync, sizeof(kAsync) / sizeof(Row)},
    {Table::Block, kBlock, sizeof(kBlock) / sizeof(Row)},
    {Table::Const, kConst, sizeof(kConst) / sizeof(Row)},
    {Table::AttrBody, kAttrBody, sizeof(kAttrBody) / sizeof(Row)},
    {Table::LabelColon, kLabelColon, sizeof(kLabelColon) / sizeof(Row)},
    {Table::CastType, kCastType, sizeof(kCastType) / sizeof(Row)},
    {Table::ClosureRetType, kClosureRetType, sizeof(kClosureRetType) / sizeof(Row)},
};
static_assert(sizeof(kTables) / sizeof(kTables[0]) == static_cast<size_t>(Table::Count),
              "one entry per table");

constexpr size_t kExpectedRows[] = {28, 10, 15, 6, 6, 2, 2, 2, 3, 2, 2, 3, 3, 4, 3, 1, 2, 2, 2, 4, 1, 2,
                                    1,  1,  1,  1};
static_assert(sizeof(kExpectedRows) / sizeof(kExpectedRows[0]) == static_cast<size_t>(Table::Count),
              "one row count per table");

constexpr bool is_proper_prefix(const char* a, const char* b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (b[i] != a[i]) return false;
  }
  return b[i] != '\0';
}

constexpr bool tables_well_formed() {
  for (size_t t = 0; t < static_cast<size_t>(Table::Count); ++t) {
    const TableRows& table = kTables[t];
    if (static_cast<size_t>(table.id) != t || table.count != kExpectedRows[t]) return false;
    for (size_t i = 0; i < table.count; ++i) {
      const Row& row = table.rows[i];
      bool wants_arg = row.test == Test::ExactWord || row.test == Test::ExactPunct;
      if (wants_arg != (row.arg != nullptr)) return false;
      if (row.action == Action::EnterNested && row.target != Table::Init) return false;
      if (row.action == Action::LeaveNested && row.target != Table::Postfix) return false;
      // `..=` before `..`, `!=` before `!`: a shorter punctuation row would hide
      // every longer one below it.
      for (size_t j = i + 1; j < table.count && row.test == Test::ExactPunct; ++j) {
        if (table.rows[j].test == Test::ExactPunct && is_proper_prefix(row.arg, table.rows[j].arg)) return false;
      }
    }
  }
  return true;
}
static_assert(tables_well_formed(), "tables in order, with their row counts, arguments and targets");

constexpr bool binary_operators_longest_first() {
  for (size_t i = 0; i < kBinaryOperatorCount; ++i) {
    for (size_t j = i + 1; j < kBinaryOperatorCount; ++j) {
      if (is_proper_prefix(kBinaryOperators[i], kBinaryOperators[j])) return false;
    }
  }
  return true;
}
static_assert(binary_operators_longest_first(), "a binary operator never hides a longer one");



bool is_number(const Token* t) {
  if (t == nullptr || t->kind != TokKind::Literal) return false;
  syntax::IntLiteral value;
  return syntax::int_literal(*t, value) || syntax::is_float_literal(*t);
}

// The position just past the invisible-group close markers at the cursor: where
// an invisible group that the cursor would look into begins.
Cursor past_close_markers(const Cursor& c) {
  Cursor probe = c;
  for (const Token* t = probe.raw_peek(); t != nullptr && t->kind == TokKind::Close && t->delim == Delim::None;
       t = probe.raw_peek()) {
    probe.raw_bump_tree();
  }
  return probe;
}

Cursor cursor_at(const Cursor& c, uint32_t pos) { return Cursor(&c.buffer(), pos, c.end(), c.end_span()); }

// One token tree: a whole group, an invisible one included.
void take_tree(Cursor& c) {
  Cursor probe = past_close_markers(c);
  if (probe.raw_at_none_group()) {
    probe.raw_bump_tree();
    c = probe;
    return;
  }
  c.bump();
}

bool take_any_group(Cursor& c) {
  Cursor probe = past_close_markers(c);
  if (probe.raw_at_none_group()) {
    probe.raw_bump_tree();
    c = probe;
    return true;
  }
  const Token* t = c.peek();
  if (t == nullptr || t->kind != TokKind::Open) return false;
  c.bump();
  return true;
}

bool take_literal(Cursor& c) {
  const Token* t = c.peek();
  if (t == nullptr) return false;
  if (t->kind == TokKind::Literal || t->is_ident("true") || t->is_ident("false")) {
    c.bump();
    return true;
  }
  if (t->is_punct('-') && is_number(c.peek(1))) {
    c.bump();
    c.bump();
    return true;
  }
  return false;
}

bool expression_can_start(const Cursor& c) {
  const Token* t = c.peek();
  if (t == nullptr) return false;
  switch (t->kind) {
    case TokKind::Ident:
      return t->raw || t->text() != "as";
    case TokKind::Literal:
    case TokKind::Open:  // a visible group: invisible ones are looked through
      return true;
    case TokKind::Close:
      return false;
    case TokKind::Punct:
      break;
  }
  if (c.is_lifetime()) return true;
  for (const StartPunct& p : kExpressionStartPunct) {
    if (!c.is_op(p.op)) continue;
    for (const char* op : p.unless) {
      if (op != nullptr && c.is_op(op)) return false;
    }
    return true;
  }
  return false;
}

// After `::<` (already consumed): the generic arguments up to their `>`. Groups
// are skipped whole; `->` closes nothing.
Status skip_generic_args(Cursor& c) {
  uint32_t depth = 1;
  while (depth > 0) {
    const Token* t = c.peek();
    if (t == nullptr) return c.error("expected `>`");
    if (c.is_op("->")) {
      c.bump_op("->");
      continue;
    }
    if (t->is_punct('<')) ++depth;
    if (t->is_punct('>')) --depth;
    c.bump();
  }
  return Status();
}

// One path segment: an identifier, or one of the keywords a path may hold.
Status path_segment(Cursor& c) {
  const Token* t = c.peek();
  if (t == nullptr || t->kind != TokKind::Ident || (!t->raw && syntax::is_reserved_word(t->text()) && !syntax::is_path_keyword(t->text()))) {
    return c.error("expected identifier");
  }
  c.bump();
  return Status();
}

// `::<...>` when the next tokens are `::` and `<`.
Status turbofish(Cursor& c) {
  if (!c.is_op("::") || !c.is_punct('<', 2)) return Status();
  c.bump_op("::");
  c.bump();
  return skip_generic_args(c);
}

Status parse_type_at(Cursor& c);

// A path in expression position: `#[a] <T as Tr>::f::<U>`, `::std::mem::take`,
// `Vec::<u8>::new`, `self`.
Status parse_expr_path(Cursor& c) {
  while (c.is_punct('#') && c.is_group(Delim::Bracket, 1)) {
    c.bump();
    c.bump();
  }
  bool need_colons = false;
  if (c.is_punct('<')) {
    c.bump();
    FY_TRY(parse_type_at(c));
    if (c.is_ident("as")) {
      c.bump();
      FY_TRY(parse_type_at(c));
    }
    if (!c.is_punct('>')) return c.error("expected `>`");
    c.bump();
    need_colons = true;
  }
  if (c.is_op("::")) {
    c.bump_op("::");
  } else if (need_colons) {
    return c.error("expected `::`");
  }
  FY_TRY(path_segment(c));
  for (;;) {
    FY_TRY(turbofish(c));
    if (!c.is_op("::") || c.is_punct('<', 2)) return Status();
    c.bump_op("::");
    FY_TRY(path_segment(c));
  }
}

// Tokens that a type holds only inside angle brackets: `+` (`x as u8 + 1`, while
// `Box<dyn A + B>` stays whole), and what ends a cast or a qualified self type
// (`<T as Tr>`, `x as u8 > y`, `x as u8 == y`, `if x as u8 { }`, `,`). Stopping
// at them also keeps the lookahead short.
bool ends_type_outside_angles(const Token& t) {
  if (t.kind == TokKind::Punct) return t.ch == '+' || t.ch == '>' || t.ch == '=' || t.ch == ',' || t.ch == ';';
  return t.is_ident("as") || t.is_open(Delim::Brace);
}

// Where a type written without a top-level `+` must end.
uint32_t type_end_before_plus(const Cursor& c) {
  Cursor probe = c;
  uint32_t depth = 0;
  for (;;) {
    // An invisible group (`$t:ty`) is one type already; its `+` is its own.
    Cursor at = past_close_markers(probe);
    if (at.raw_at_none_group()) {
      at.raw_bump_tree();
      probe = at;
      continue;
    }
    if (probe.eof()) break;
    if (probe.is_op("->")) {
      probe.bump_op("->");
      continue;
    }
    const Token* t = probe.peek();
    if (depth == 0 && ends_type_outside_angles(*t)) return past_close_markers(probe).pos();
    if (t->is_punct('<')) ++depth;
    if (t->is_punct('>')) --depth;
    probe.bump();
  }
  return c.end();
}

Status parse_type_at(Cursor& c) {
  uint32_t end = type_end_before_plus(c);
  Cursor limited(&c.buffer(), c.pos(), end, end < c.end() ? c.buffer()[end].start_span() : c.end_span());
  syntax::Item scratch;
  scratch.buf = &c.buffer();
  FY_TRY(syntax::parse_type(scratch, limited));
  if (limited.pos() == c.pos()) return c.error("expected type");
  c = cursor_at(c, limited.pos());
  return Status();
}

bool take_binary_operator(Cursor& c) {
  // Only the operators that begin with the next token's character can match.
  const Token* t = c.peek();
  if (t == nullptr || t->kind != TokKind::Punct) return false;
  const char first = t->ch;
  for (const char* op : kBinaryOperators) {
    if (op[0] == first && c.is_op(op)) {
      c.bump_op(op);
      return true;
    }
  }
  return false;
}

// Runs one row's test: true when it matched (its tokens are consumed), false when
// it did not (nothing consumed), or the error that ends the scan.
Result<bool> run_test(const Row& row, uint32_t nesting, Cursor& c) {
  switch (row.test) {
    case Test::ExactWord:
      if (!c.is_ident(row.arg)) return false;
      c.bump();
      return true;
    case Test::ExactPunct:
      if (!c.is_op(row.arg)) return false;
      c.bump_op(row.arg);
      return true;
    case Test::TakeAnyToken:
      if (c.eof()) return false;
      take_tree(c);
      return true;
    case Test::TakeBinaryOperator:
      return take_binary_operator(c);
    case Test::TakeBraceGroup:
      if (!c.is_group(Delim::Brace)) return false;
      c.bump();
      return true;
    case Test::TakeAnyGroup:
      return take_any_group(c);
    case Test::TakePlainIdentifier: {
      const Token* t = c.peek();
      if (t == nullptr || t->kind != TokKind::Ident || (!t->raw && syntax::is_reserved_word(t->text()))) return false;
      c.bump();
      return true;
    }
    case Test::TakeLifetime:
      if (!c.is_lifetime()) return false;
      c.bump();
      c.bump();
      return true;
    case Test::TakeLiteral:
      return take_literal(c);
    case Test::TakeNestedBody:
      if (nesting == 0 || !c.is_group(Delim::Brace)) return false;
      c.bump();
      return true;
    case Test::RequirePath:
      FY_TRY(parse_expr_path(c));
      return true;
    case Test::OptionalTurbofish:
      if (c.is_op("::")) {
        if (!c.is_punct('<', 2)) return c.error("expected `<`");
        FY_TRY(turbofish(c));
      }
      return true;
    case Test::RequireType:
      FY_TRY(parse_type_at(c));
      return true;
    case Test::ExpressionCanStart:
      return expression_can_start(c);
    case Test::Always:
      return true;
    case Test::ArgumentEnd:
      return c.eof() || c.is_punct(',');
  }
  return false;
}

Status run_tables(Cursor& c) {
  Table table = Table::Init;
  uint32_t nesting = 0;
  // Every test that matches in Init, Postfix or Pattern consumes a token, and the
  // other tables reach one of those within three rows; the cap makes a slip in
  // the tables an error instead of a hang.
  size_t budget = 4 * (static_cast<size_t>(c.end() - c.pos()) + 2);
  for (;;) {
    if (budget == 0) return c.error(kUnsupported);
    --budget;
    const TableRows& rows = kTables[static_cast<size_t>(table)];
    const Row* hit = nullptr;
    // The word and punctuation rows are most of a table, and the next token rules
    // out nearly all of them by its kind and first character: checked here, before
    // a test (and its result) is made.
    uint32_t at = c.pos();
    const Token* next = c.peek();
    for (size_t i = 0; i < rows.count && hit == nullptr; ++i) {
      const Row& row = rows.rows[i];
      if (c.pos() != at) {
        at = c.pos();
        next = c.peek();
      }
      if (row.test == Test::ExactWord &&
          (next == nullptr || next->kind != TokKind::Ident || next->raw || next->text_len == 0 ||
           next->text_ptr[0] != row.arg[0])) {
        continue;
      }
      if (row.test == Test::ExactPunct && (next == nullptr || next->kind != TokKind::Punct || next->ch != row.arg[0])) {
        continue;
      }
      FY_ASSIGN(bool matched, run_test(row, nesting, c));
      if (matched) hit = &row;
    }
    if (hit == nullptr) return c.error(kUnsupported);
    switch (hit->action) {
      case Action::GoTo:
        break;
      case Action::EnterNested:
        ++nesting;
        break;
      case Action::LeaveNested:
        if (nesting == 0) return c.error(kUnsupported);
        --nesting;
        break;
      case Action::Accept:
        if (nesting != 0) return c.error(kUnsupported);
        return Status();
    }
    table = hit->target;
  }
}

}  // namespace faultry::scan_detail

namespace faultry {

Status scan_expr(Cursor& c) { return scan_detail::run_tables(c); }

}  // namespace faultry
