#include "cli/expand_file.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "entry.hpp"
#include "lex.hpp"

namespace faultry::cli {
namespace {

using Toks = PodVector<Token>;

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
};

// An item that derives Error: its tokens, the attributes the compiler has taken
// off it by the time this derive runs, and where the derive's path is written.
struct DeriveItem {
  Range item;
  std::vector<Range> removed;
  Range path;
  std::string name;
};

class ItemFinder {
 public:
  ItemFinder(const Toks& toks, const std::vector<size_t>& partner) : toks_(toks), partner_(partner) {}

  // Items of the file and of every inline module, in source order. Module
  // bodies are walked with an explicit stack, so nesting depth does not matter.
  std::vector<DeriveItem> find() {
    std::vector<DeriveItem> found;
    std::vector<Range> pending{Range{0, toks_.size()}};
    while (!pending.empty()) {
      Range r = pending.back();
      pending.pop_back();
      size_t i = r.begin;
      while (i < r.end) {
        Item item = next_item(i, r.end);
        if (item.derive) found.push_back(std::move(*item.derive));
        if (item.module_body.end > item.module_body.begin) {
          // Finish the module before the rest of this range, keeping source order.
          pending.push_back(Range{item.end, r.end});
          pending.push_back(item.module_body);
          break;
        }
        i = item.end;
      }
    }
    return found;
  }

 private:
  struct Item {
    size_t end = 0;
    std::optional<DeriveItem> derive;
    Range module_body;
  };

  bool punct(size_t i, char c) const { return i < toks_.size() && toks_[i].is_punct(c); }
  bool open(size_t i, Delim d) const { return i < toks_.size() && toks_[i].is_open(d); }
  bool ident(size_t i, const char* s) const { return i < toks_.size() && toks_[i].is_ident(s); }
  // One past the token tree starting at i.
  size_t after(size_t i) const { return toks_[i].kind == TokKind::Open ? partner_[i] + 1 : i + 1; }

  Item next_item(size_t i, size_t end) {
    Item item;
    const size_t start = i;
    if (punct(i, '#') && punct(i + 1, '!') && open(i + 2, Delim::Bracket)) {
      item.end = after(i + 2);  // an inner attribute belongs to the enclosing module
      return item;
    }
    std::vector<Range> attrs;
    while (i < end && punct(i, '#') && open(i + 1, Delim::Bracket)) {
      attrs.push_back(Range{i, after(i + 1)});
      i = after(i + 1);
    }
    // Qualifiers before the item's keyword.
    size_t k = i;
    for (;;) {
      if (ident(k, "pub")) {
        k = open(k + 1, Delim::Paren) ? after(k + 1) : k + 1;
      } else if (ident(k, "unsafe") || ident(k, "async") || ident(k, "default") || ident(k, "auto")) {
        ++k;
      } else if (ident(k, "extern") && k + 1 < end && toks_[k + 1].kind == TokKind::Literal) {
        k += 2;
      } else if (ident(k, "const") && (ident(k + 1, "fn") || ident(k + 1, "unsafe") || ident(k + 1, "async") ||
                                       ident(k + 1, "extern"))) {
        ++k;
      } else {
        break;
      }
    }
    const bool adt = ident(k, "struct") || ident(k, "enum") || ident(k, "union");
    // Items whose bodies may hold top-level braces before their final `;`.
    const bool to_semicolon = ident(k, "const") || ident(k, "static") || ident(k, "use") || ident(k, "type") ||
                              (ident(k, "extern") && ident(k + 1, "crate"));
    item.end = item_end(k, end, to_semicolon);
    if (item.end <= start) item.end = start + 1;  // always make progress

    if (ident(k, "mod") && k + 2 < item.end && open(k + 2, Delim::Brace) && after(k + 2) == item.end) {
      item.module_body = Range{k + 3, partner_[k + 2]};
    }
    for (size_t a = 0; a < attrs.size(); ++a) {
      if (std::optional<Range> path = error_derive_path(attrs[a])) {
        DeriveItem d;
        d.item = Range{start, item.end};
        // The compiler expands derive attributes in order, removing each as it
        // goes: this one and those before it are gone, later ones remain.
        for (size_t b = 0; b <= a; ++b)
          if (b == a || is_derive(attrs[b])) d.removed.push_back(attrs[b]);
        d.path = *path;
        if (adt && k + 1 < item.end && toks_[k + 1].kind == TokKind::Ident) d.name = std::string(toks_[k + 1].text());
        if (d.name.empty()) d.name = k < item.end && toks_[k].kind == TokKind::Ident ? std::string(toks_[k].text()) : "<item>";
        item.derive = std::move(d);
        break;
      }
    }
    return item;
  }

  // One past the item starting at keyword k: after its first `;` or, unless
  // `to_semicolon`, its first brace group, not counting those inside generics.
  size_t item_end(size_t k, size_t end, bool to_semicolon) const {
    size_t angle = 0;
    for (size_t j = k; j < end; j = after(j)) {
      const Token& t = toks_[j];
      if (t.is_punct(';') && angle == 0) return j + 1;
      if (t.is_open(Delim::Brace) && angle == 0 && !to_semicolon) return after(j);
      if (to_semicolon) continue;
      if (t.is_punct('<')) ++angle;
      // `->` and `=>` are not closing angle brackets.
      const bool arrow = j > k && (toks_[j - 1].is_punct('-') || toks_[j - 1].is_punct('=')) && toks_[j - 1].joint;
      if (t.is_punct('>') && !arrow && angle > 0) --angle;
    }
    return end;
  }

  bool is_derive(Range attr) const {
    return ident(attr.begin + 2, "derive") && open(attr.begin + 3, Delim::Paren) &&
           after(attr.begin + 3) + 1 == attr.end;
  }

  // In `#[derive(A, path::Error)]`, the range of the path that ends in `Error`.
  std::optional<Range> error_derive_path(Range attr) const {
    if (!is_derive(attr)) return std::nullopt;
    const size_t list_end = partner_[attr.begin + 3];
    size_t first = attr.begin + 4;
    for (size_t j = first; j <= list_end; ++j) {
      if (j < list_end && !toks_[j].is_punct(',')) continue;
      if (j > first && toks_[j - 1].is_ident("Error") && (j - 1 == first || toks_[j - 2].is_punct(':')))
        return Range{first, j};
      first = j + 1;
    }
    return std::nullopt;
  }

  const Toks& toks_;
  const std::vector<size_t>& partner_;
};

std::string position(const LineSpan& s) {
  return std::to_string(s.line) + ":" + std::to_string(s.column) + "-" + std::to_string(s.end_line) + ":" +
         std::to_string(s.end_column);
}

char open_char(Delim d) { return d == Delim::Paren ? '(' : d == Delim::Brace ? '{' : d == Delim::Bracket ? '[' : 0; }
char close_char(Delim d) { return d == Delim::Paren ? ')' : d == Delim::Brace ? '}' : d == Delim::Bracket ? ']' : 0; }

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
      std::string text;
      SpanId span = t.span;
      switch (t.kind) {
        case TokKind::Ident: (text = t.raw ? "r#" : "") += t.text(); break;
        case TokKind::Literal: text = std::string(t.text()); break;
        case TokKind::Punct: text = std::string(1, t.ch); break;
        case TokKind::Open:
          groups.push_back(t.span);
          text = t.delim == Delim::None ? "<none>(" : std::string(1, open_char(t.delim));
          break;
        case TokKind::Close:
          if (!groups.empty()) {
            span = groups.back();
            groups.pop_back();
          }
          text = t.delim == Delim::None ? ")<none>" : std::string(1, close_char(t.delim));
          break;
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

}  // namespace

bool expand_file(std::string_view source, const ExpandFileOptions& options, std::string& out, std::string& error) {
  const Lexed lexed = lex(source);
  if (lexed.error) {
    error = std::to_string(lexed.error->line) + ":" + std::to_string(lexed.error->column) + ": " +
            lexed.error->message;
    return false;
  }
  const Toks& toks = lexed.tokens.toks;
  const std::vector<size_t> partner = match_groups(toks);
  std::vector<std::string> paragraphs;
  for (const DeriveItem& d : ItemFinder(toks, partner).find()) {
    TokenStream input;
    size_t removed = 0;
    for (size_t i = d.item.begin; i < d.item.end;) {
      if (removed < d.removed.size() && i == d.removed[removed].begin) {
        i = d.removed[removed++].end;
        continue;
      }
      input.push(toks[i++]);
    }
    const LineSpan& first = lexed.spans[toks[d.path.begin].span];
    const LineSpan& last = lexed.spans[toks[d.path.end - 1].span];
    const SpanPrinter printer(lexed.spans,
                              position(LineSpan{first.line, first.column, last.end_line, last.end_column}));

    ExpandOptions expand_options;
    expand_options.provide = options.provide;
    TextArena texts;
    const std::vector<TokenStream> pieces = split_pieces(expand_tokens(input, expand_options, texts));
    std::string header = "// ---- " + d.name + "\n";
    if (options.input) header += "// input: " + print_tokens(input) + "\n";
    if (pieces.empty()) paragraphs.push_back(header);
    for (size_t p = 0; p < pieces.size(); ++p) {
      std::string text = (p == 0 ? header : "") + print_tokens(pieces[p]) + "\n";
      if (options.spans) printer.list(pieces[p], text);
      paragraphs.push_back(std::move(text));
    }
  }
  out.clear();
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    if (p > 0) out += "\n";
    out += paragraphs[p];
  }
  return true;
}

}  // namespace faultry::cli
