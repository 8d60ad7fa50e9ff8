#include "cli/expand_file.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cli/derive_names.hpp"
#include "cli/layout.hpp"
#include "cli/lex.hpp"
#include "cli/token_text.hpp"
#include "pipeline.hpp"
#include "syntax/literal.hpp"

namespace faultry::cli {
namespace {

using Toks = PodVector<Token>;

// The one call into the engine.
TokenStream expand_item(const TokenStream& input, bool provide, TextArena& texts) {
  ExpandOptions options;
  options.provide = provide;
  return expand_tokens(input, options, texts);
}

// Open -> index of its Close and back; other tokens map to themselves.
std::vector<size_t> match_groups(const Toks& toks) {
  std::vector<size_t> partner(toks.size());
  std::vector<size_t> open;
  for (size_t i = 0; i < toks.size(); ++i) {
    partner[i] = i;
    if (toks[i].kind == TokKind::Open) {
      open.push_back(i);
    } else if (toks[i].kind == TokKind::Close && !open.empty()) {
      partner[i] = open.back();
      partner[open.back()] = i;
      open.pop_back();
    }
  }
  return partner;
}

struct Range {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin >= end; }
};

// An outer attribute as the derive sees it: `#[meta]`, where a cfg_attr has been
// replaced by the attributes it lists. `hash`, `open` and `close` are the tokens
// of the attribute as written (for one that came out of a cfg_attr, those of the
// cfg_attr), `meta` what goes between the brackets.
struct Attr {
  size_t hash = 0;
  size_t open = 0;
  size_t close = 0;
  Range meta;
  bool from_cfg_attr = false;
};

// An item that derives Error: its tokens, its outer attributes, which of them is
// the derive, and where the derive's path is written.
struct DeriveItem {
  Range item;
  Range body;  // the item after its outer attributes
  std::vector<Attr> attrs;
  size_t derive = 0;  // index into attrs
  Range path;
  std::string name;
  std::string macro_call;  // the macro whose input holds the item, if any
};

struct Found {
  std::vector<DeriveItem> items;
  std::vector<std::pair<size_t, std::string>> notes;  // token index, message
};

class ItemFinder {
 public:
  ItemFinder(const Toks& toks, const std::vector<size_t>& partner, const std::vector<LineSpan>& spans,
             const DeriveNames& names)
      : toks_(toks), partner_(partner), spans_(spans), names_(names) {}

  // One pass over every token of the file, at every depth: each run of outer
  // attributes is looked at once, and so is everything else.
  Found find() {
    Found found;
    std::vector<Macro> macros;  // the macro groups around the current token
    std::vector<std::pair<size_t, std::string>> calls;
    std::vector<std::pair<std::string, size_t>> deriving_macros;  // name, definition token
    const size_t n = toks_.size();
    for (size_t i = 0; i < n;) {
      while (!macros.empty() && i > macros.back().close) macros.pop_back();
      const Token& t = toks_[i];
      if (t.kind == TokKind::Open) {
        if (i >= 3 && toks_[i - 1].kind == TokKind::Ident && toks_[i - 2].is_punct('!') &&
            toks_[i - 3].is_ident("macro_rules")) {
          macros.push_back(Macro{partner_[i], true, ident_name(toks_[i - 1]), i - 3});
        } else if (i >= 2 && toks_[i - 2].kind == TokKind::Ident && toks_[i - 1].is_punct('!') && !keyword(i - 2) &&
                   !toks_[i - 2].is_ident("macro_rules")) {
          const bool in_definition =
              std::any_of(macros.begin(), macros.end(), [](const Macro& m) { return m.definition; });
          if (!in_definition) calls.emplace_back(i - 2, ident_name(toks_[i - 2]));
          macros.push_back(Macro{partner_[i], false, ident_name(toks_[i - 2]), i - 2});
        }
        ++i;
        continue;
      }
      if (t.is_punct('#') && open(i + 1, Delim::Bracket)) {
        size_t end = i;
        while (punct(end, '#') && open(end + 1, Delim::Bracket)) end = after(end + 1);
        attribute_run(Range{i, end}, macros, found, deriving_macros);
        i = end;
        continue;
      }
      ++i;
    }
    for (const auto& [at, name] : calls) {
      for (const auto& [macro, definition] : deriving_macros) {
        if (macro != name) continue;
        found.notes.emplace_back(at, "`" + name + "!` is a macro_rules! macro whose body derives Error (line " +
                                         std::to_string(line_of(definition)) +
                                         "): the items a macro call makes are not expanded");
        break;
      }
    }
    std::stable_sort(found.notes.begin(), found.notes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
  }

 private:
  struct Macro {
    size_t close;
    bool definition;  // `macro_rules! name { ... }`, else a call `name!(...)`
    std::string name;
    size_t at;  // where the definition or call starts
  };

  bool punct(size_t i, char c) const { return i < toks_.size() && toks_[i].is_punct(c); }
  bool open(size_t i, Delim d) const { return i < toks_.size() && toks_[i].is_open(d); }
  bool ident(size_t i, const char* s) const { return i < toks_.size() && toks_[i].is_ident(s); }
  bool keyword(size_t i) const {
    static constexpr const char* kWords[] = {"if", "while", "match", "return", "in", "let", "else", "break", "move", "as"};
    for (const char* w : kWords)
      if (ident(i, w)) return true;
    return false;
  }
  // One past the token tree starting at i.
  size_t after(size_t i) const { return toks_[i].kind == TokKind::Open ? partner_[i] + 1 : i + 1; }
  uint32_t line_of(size_t i) const { return spans_[toks_[i].start_span()].line; }

  void attribute_run(Range run, const std::vector<Macro>& macros, Found& found,
                     std::vector<std::pair<std::string, size_t>>& deriving_macros) const {
    std::vector<Attr> attrs;
    for (size_t i = run.begin; i < run.end; i = after(i + 1)) flatten(i, attrs);
    size_t derive = attrs.size();
    Range path;
    for (size_t a = 0; a < attrs.size() && derive == attrs.size(); ++a) {
      if (std::optional<Range> p = error_derive_path(attrs[a].meta, found)) {
        derive = a;
        path = *p;
      }
    }
    if (derive == attrs.size()) return;
    const size_t at = attrs[derive].hash;

    for (const Macro& m : macros) {
      if (!m.definition) continue;
      found.notes.emplace_back(at, "derive(Error) in the body of `macro_rules! " + m.name +
                                       "`: its items exist only where the macro is called; not expanded");
      deriving_macros.emplace_back(m.name, m.at);
      return;
    }

    // Qualifiers before the item's keyword.
    size_t k = run.end;
    for (;;) {
      if (ident(k, "pub")) {
        k = open(k + 1, Delim::Paren) ? after(k + 1) : k + 1;
      } else if (ident(k, "unsafe") || ident(k, "async") || ident(k, "default") || ident(k, "auto")) {
        ++k;
      } else if (ident(k, "extern") && k + 1 < toks_.size() && toks_[k + 1].kind == TokKind::Literal) {
        k += 2;
      } else if (ident(k, "const") && (ident(k + 1, "fn") || ident(k + 1, "unsafe") || ident(k + 1, "async") ||
                                       ident(k + 1, "extern"))) {
        ++k;
      } else {
        break;
      }
    }
    static constexpr const char* kItems[] = {"struct", "enum", "union", "fn",   "mod",  "impl",
                                             "trait",  "const", "static", "type", "use", "extern"};
    bool item_keyword = false;
    for (const char* w : kItems) item_keyword = item_keyword || ident(k, w);
    if (!item_keyword) {
      found.notes.emplace_back(at, "derive(Error) on something that is not an item (a field, a statement or an "
                                   "expression): not expanded");
      return;
    }
    const bool adt = ident(k, "struct") || ident(k, "enum") || ident(k, "union");
    // Items whose bodies may hold top-level braces before their final `;`.
    const bool to_semicolon = ident(k, "const") || ident(k, "static") || ident(k, "use") || ident(k, "type") ||
                              (ident(k, "extern") && ident(k + 1, "crate"));
    DeriveItem d;
    d.item = Range{run.begin, std::max(item_end(k, to_semicolon), run.end)};
    d.body = Range{run.end, d.item.end};
    for (size_t j = d.item.begin; j < d.item.end; ++j) {
      if (toks_[j].is_punct('$')) {
        found.notes.emplace_back(at, "the item that derives Error holds macro variables (`$`): not expanded");
        return;
      }
    }
    d.attrs = std::move(attrs);
    d.derive = derive;
    d.path = path;
    if (adt && k + 1 < d.item.end && toks_[k + 1].kind == TokKind::Ident) d.name = ident_name(toks_[k + 1]);
    if (d.name.empty()) d.name = k < d.item.end && toks_[k].kind == TokKind::Ident ? ident_name(toks_[k]) : "<item>";
    if (!macros.empty()) d.macro_call = macros.front().name;
    found.items.push_back(std::move(d));
  }

  // One past the item starting at keyword k: after its first `;` or, unless
  // `to_semicolon`, its first brace group, not counting those inside generics;
  // at the latest, where the group around it closes.
  size_t item_end(size_t k, bool to_semicolon) const {
    size_t angle = 0;
    for (size_t j = k; j < toks_.size(); j = after(j)) {
      const Token& t = toks_[j];
      if (t.kind == TokKind::Close) return j;
      if (t.is_punct(';') && angle == 0) return j + 1;
      if (t.is_open(Delim::Brace) && angle == 0 && !to_semicolon) return after(j);
      if (to_semicolon) continue;
      if (t.is_punct('<')) ++angle;
      // `->` and `=>` are not closing angle brackets.
      const bool arrow = j > k && (toks_[j - 1].is_punct('-') || toks_[j - 1].is_punct('=')) && toks_[j - 1].joint;
      if (t.is_punct('>') && !arrow && angle > 0) --angle;
    }
    return toks_.size();
  }

  // `cfg_attr ( predicate , ... )` as the whole of an attribute's contents.
  bool is_cfg_attr(Range meta) const {
    return ident(meta.begin, "cfg_attr") && open(meta.begin + 1, Delim::Paren) && after(meta.begin + 1) == meta.end;
  }

  // Appends the attribute whose `#` is at `hash` to `out`, or, for a cfg_attr,
  // the attributes it lists (nested cfg_attr included), in order.
  void flatten(size_t hash, std::vector<Attr>& out) const {
    const size_t open = hash + 1;
    const size_t close = partner_[open];
    std::vector<std::pair<Range, bool>> pending{{Range{open + 1, close}, false}};
    while (!pending.empty()) {
      const auto [meta, from_cfg_attr] = pending.back();
      pending.pop_back();
      if (!is_cfg_attr(meta)) {
        if (!meta.empty()) out.push_back(Attr{hash, open, close, meta, from_cfg_attr});
        continue;
      }
      // The list after the predicate, pushed in reverse to come out in order.
      std::vector<Range> parts;
      const size_t list_end = partner_[meta.begin + 1];
      size_t first = meta.begin + 2;
      for (size_t j = first; j <= list_end; j = j < list_end ? after(j) : j + 1) {
        if (j < list_end && !toks_[j].is_punct(',')) continue;
        parts.push_back(Range{first, j});
        first = j + 1;
      }
      for (size_t p = parts.size(); p-- > 1;) pending.emplace_back(parts[p], true);
    }
  }

 public:
  bool is_derive(Range meta) const {
    return ident(meta.begin, "derive") && open(meta.begin + 1, Delim::Paren) && after(meta.begin + 1) == meta.end;
  }

  // In `derive(A, B, ...)`, the range of the first path that names faultry's
  // derive (DeriveNames), with a note for each path before it that names
  // another `Error`, and for one that may or may not be faultry's.
  std::optional<Range> error_derive_path(Range meta, Found& found) const {
    if (!is_derive(meta)) return std::nullopt;
    const size_t list_end = partner_[meta.begin + 1];
    size_t first = meta.begin + 2;
    for (size_t j = first; j <= list_end; ++j) {
      if (j < list_end && !toks_[j].is_punct(',')) continue;
      if (j > first) {
        DeriveVerdict verdict = names_.judge(first, j);
        if (!verdict.note.empty()) found.notes.emplace_back(first, std::move(verdict.note));
        if (verdict.kind == DeriveKind::Ours || verdict.kind == DeriveKind::Maybe) return Range{first, j};
      }
      first = j + 1;
    }
    return std::nullopt;
  }

  // Appends the tokens of `r`, with every cfg_attr replaced by the attributes it
  // lists, to `out`.
  void push_configured(Range r, TokenStream& out) const {
    std::vector<Attr> attrs;
    for (size_t i = r.begin; i < r.end;) {
      const bool inner = punct(i + 1, '!');
      const size_t open = inner ? i + 2 : i + 1;
      if (punct(i, '#') && open < r.end && toks_[open].is_open(Delim::Bracket) &&
          is_cfg_attr(Range{open + 1, partner_[open]})) {
        attrs.clear();
        flatten(inner ? i + 1 : i, attrs);  // flatten looks at the token after its first argument
        for (const Attr& a : attrs) {
          out.push(toks_[i]);
          if (inner) out.push(toks_[i + 1]);
          push_attr_contents(a, out);
        }
        i = after(open);
        continue;
      }
      out.push(toks_[i++]);
    }
  }

  void push_attr(const Attr& a, TokenStream& out) const {
    out.push(toks_[a.hash]);
    push_attr_contents(a, out);
  }

 private:
  void push_attr_contents(const Attr& a, TokenStream& out) const {
    out.push(toks_[a.open]);
    for (size_t j = a.meta.begin; j < a.meta.end; ++j) out.push(toks_[j]);
    out.push(toks_[a.close]);
  }

  const Toks& toks_;
  const std::vector<size_t>& partner_;
  const std::vector<LineSpan>& spans_;
  const DeriveNames& names_;
};

std::string position(const LineSpan& s) {
  return std::to_string(s.line) + ":" + std::to_string(s.column) + "-" + std::to_string(s.end_line) + ":" +
         std::to_string(s.end_column);
}

class SpanPrinter {
 public:
  SpanPrinter(const std::vector<LineSpan>& spans, std::string call_site)
      : spans_(spans), call_site_(std::move(call_site)) {}

  std::string where(SpanId id) const {
    if (id == kCallSite) return "call_site(" + call_site_ + ")";
    if (id >= spans_.size()) return "unknown(" + std::to_string(id) + ")";
    return position(spans_[id]);
  }

  void list(const TokenStream& piece, std::string& out) const {
    std::vector<SpanId> groups;
    for (const Token& t : piece.toks) {
      std::string text = token_text(t);
      SpanId span = t.span;
      if (t.kind == TokKind::Open) {
        groups.push_back(t.span);
        if (t.delim == Delim::None) text = "<none>(";
      } else if (t.kind == TokKind::Close) {
        if (!groups.empty()) {
          span = groups.back();
          groups.pop_back();
        }
        if (t.delim == Delim::None) text = ")<none>";
      }
      out += "  " + text + " @ " + where(span) + "\n";
    }
  }

 private:
  const std::vector<LineSpan>& spans_;
  std::string call_site_;
};

// The top-level pieces of an expansion: each ends after a top-level brace group,
// or after the `;` that follows one (`const _ : ( ) = { ... } ;`).
std::vector<TokenStream> split_pieces(const TokenStream& ts) {
  std::vector<TokenStream> pieces(1);
  size_t depth = 0;
  for (const Token& t : ts.toks) {
    if (depth == 0 && t.is_punct(';') && pieces.back().empty() && pieces.size() > 1) {
      pieces.pop_back();
      pieces.back().push(t);
      pieces.emplace_back();
      continue;
    }
    pieces.back().push(t);
    if (t.kind == TokKind::Open) ++depth;
    if (t.kind == TokKind::Close && depth > 0 && --depth == 0 && t.delim == Delim::Brace) pieces.emplace_back();
  }
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// A `compile_error! { "message" }` of an expansion: its message, and the span
// the compiler reports it at (that of `compile_error`).
struct CompileError {
  SpanId span = kCallSite;
  std::string message;
};

std::vector<CompileError> compile_errors(const TokenStream& ts) {
  std::vector<CompileError> errors;
  const auto& t = ts.toks;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (!t[i].is_ident("compile_error") || !t[i + 1].is_punct('!')) continue;
    CompileError e;
    e.span = t[i].span;
    if (i + 3 < t.size() && t[i + 2].kind == TokKind::Open && t[i + 3].kind == TokKind::Literal &&
        !syntax::string_literal_value(t[i + 3], e.message))
      e.message = token_text(t[i + 3]);
    errors.push_back(std::move(e));
  }
  return errors;
}

}  // namespace

bool expand_file(std::string_view source, const ExpandFileOptions& options, ExpandFileReport& report) {
  report = ExpandFileReport();
  const Lexed lexed = lex(source);
  if (lexed.error) {
    report.error = std::to_string(lexed.error->line) + ":" + std::to_string(lexed.error->column) + ": " +
                   lexed.error->message;
    return false;
  }
  const Toks& toks = lexed.tokens.toks;
  const std::vector<size_t> partner = match_groups(toks);
  const DeriveNames names(toks, partner, lexed.spans);
  ItemFinder finder(toks, partner, lexed.spans, names);
  Found found = finder.find();
  auto note_at = [&](size_t token, std::string message) {
    const LineSpan& s = lexed.spans[toks[token].start_span()];
    report.notes.push_back(Note{s.line, s.column, std::move(message)});
  };
  for (auto& [token, message] : found.notes) note_at(token, std::move(message));

  // Each item's pieces are printed while its expansion is at hand; the layout is
  // chosen afterwards.
  struct Printed {
    std::string header;
    std::vector<std::string> tokens;  // one line each (with the span listing)
    std::vector<std::string> plain;
    size_t at = 0;  // the derive attribute's `#`, for notes
    std::string name;
  };
  const Layout layout = options.spans ? Layout::Tokens : options.layout;
  std::vector<Printed> printed;
  for (const DeriveItem& d : found.items) {
    // The compiler expands derive attributes in order, removing each as it goes:
    // this one and those before it are gone, later ones remain.
    TokenStream input;
    for (size_t a = 0; a < d.attrs.size(); ++a) {
      if (a == d.derive || (a < d.derive && finder.is_derive(d.attrs[a].meta))) continue;
      finder.push_attr(d.attrs[a], input);
    }
    finder.push_configured(d.body, input);

    const LineSpan& first = lexed.spans[toks[d.path.begin].span];
    const LineSpan& last = lexed.spans[toks[d.path.end - 1].span];
    const SpanPrinter printer(lexed.spans,
                              position(LineSpan{first.line, first.column, last.end_line, last.end_column}));

    TextArena arena;  // the texts of this item's expansion, dropped with it
    const TokenStream expansion = expand_item(input, options.provide, arena);
    ++report.expanded;
    const std::vector<CompileError> errors = compile_errors(expansion);
    if (!errors.empty()) ++report.with_errors;
    for (const CompileError& e : errors) {
      // At the call site: where the compiler shows it, the derive's path.
      const LineSpan& at = e.span < lexed.spans.size() ? lexed.spans[e.span] : first;
      report.notes.push_back(Note{at.line, at.column, e.message, true});
    }

    Printed item;
    item.at = d.attrs[d.derive].hash;
    item.name = d.name;
    item.header = "// ---- " + d.name;
    if (d.attrs[d.derive].from_cfg_attr) item.header += " (under cfg_attr)";
    if (!d.macro_call.empty()) item.header += " (inside " + d.macro_call + "!)";
    item.header += "\n";
    if (options.input) item.header += "// input: " + to_std(print_tokens(input)) + "\n";
    for (const TokenStream& piece : split_pieces(expansion)) {
      item.tokens.push_back(to_std(print_tokens(piece)) + "\n");
      if (options.spans) printer.list(piece, item.tokens.back());
      if (layout != Layout::Tokens) item.plain.push_back(plain_layout(piece));
    }
    printed.push_back(std::move(item));
  }

  // Items are paragraphs, and so are the pieces of each.
  auto paragraphs = [](const Printed& item, const std::vector<std::string>& pieces) {
    std::string text = item.header;
    for (size_t p = 0; p < pieces.size(); ++p) text += (p > 0 ? "\n" : "") + pieces[p];
    return text;
  };
  std::vector<std::string> texts;
  if (layout == Layout::Rustfmt && !printed.empty()) {
    // rustfmt once for the whole output (it keeps the header comments); when that
    // fails, once per item, to find the ones it fails on.
    std::string code;
    for (const Printed& item : printed) code += (code.empty() ? "" : "\n") + paragraphs(item, item.tokens);
    std::string formatted;
    RustfmtResult result = rustfmt(options.rustfmt, code, formatted);
    if (result == RustfmtResult::Formatted) {
      report.out = std::move(formatted);
    } else {
      bool worked = false;
      for (const Printed& item : printed) {
        if (result != RustfmtResult::NotStarted && (worked || texts.empty())) {
          result = rustfmt(options.rustfmt, paragraphs(item, item.tokens), formatted);
          if (result == RustfmtResult::Formatted) {
            worked = true;
            texts.push_back(std::move(formatted));
            continue;
          }
          // A rustfmt that fails before it ever worked (a toolchain without
          // the component, say) is not tried again.
          if (result == RustfmtResult::Failed) {
            note_at(item.at, "rustfmt (" + options.rustfmt + ") failed on the expansion of `" + item.name +
                                 "`: shown in the plain layout" + (worked ? "" : ", and so is the rest"));
          }
        }
        texts.push_back(paragraphs(item, item.plain));
      }
    }
  } else {
    for (const Printed& item : printed) texts.push_back(paragraphs(item, layout == Layout::Tokens ? item.tokens : item.plain));
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    if (t > 0) report.out += "\n";
    report.out += texts[t];
  }
  std::stable_sort(report.notes.begin(), report.notes.end(), [](const Note& a, const Note& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return true;
}

bool expand_file(std::string_view source, const ExpandFileOptions& options, std::string& out, std::string& error) {
  ExpandFileReport report;
  const bool ok = expand_file(source, options, report);
  out = std::move(report.out);
  error = std::move(report.error);
  return ok;
}

}  // namespace faultry::cli
