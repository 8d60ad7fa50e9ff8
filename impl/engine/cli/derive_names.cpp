#include "cli/derive_names.hpp"

#include <algorithm>
#include <utility>

#include "cli/token_text.hpp"

namespace faultry::cli {
namespace {

// Paths and glob imports followed for one derive path: more means a cycle
// (`use a::x` in `b`, `use b::x` in `a`) or a file nobody writes. It also bounds
// the work of one derive, so that a file of many scopes and globs stays linear.
constexpr int kBudget = 64;

// A `use` path is read to this many segments; a longer one (which nobody
// writes) binds nothing. Reading `a::{b::{c::{...}}}` copies each prefix.
constexpr size_t kMaxSegments = 64;

bool std_crate(const std::string& name) { return name == "std" || name == "core" || name == "alloc"; }

}  // namespace

DeriveNames::DeriveNames(const PodVector<Token>& toks, const std::vector<size_t>& partner,
                         const std::vector<LineSpan>& spans)
    : toks_(toks), partner_(partner), spans_(spans), scope_of_(toks.size(), 0) {
  faultry_crates_.emplace_back("faultry");
  scopes_.push_back(Scope{0, 0, true, {}});
  std::vector<std::pair<size_t, uint32_t>> open;  // a scope's Close token, the scope
  const size_t n = toks.size();
  for (size_t i = 0; i < n; ++i) {
    while (!open.empty() && i > open.back().first) open.pop_back();
    const uint32_t cur = open.empty() ? 0 : open.back().second;
    scope_of_[i] = cur;
    const Token& t = toks[i];
    if (t.kind == TokKind::Open) {
      const bool after_bang = i >= 2 && toks[i - 1].is_punct('!') && toks[i - 2].kind == TokKind::Ident;
      if (i >= 3 && toks[i - 1].kind == TokKind::Ident && toks[i - 2].is_punct('!') &&
          toks[i - 3].is_ident("macro_rules")) {
        // A macro's body binds nothing where it is defined.
        for (size_t j = i; j <= partner[i]; ++j) scope_of_[j] = cur;
        i = partner[i];
        continue;
      }
      if (t.delim != Delim::Brace && !after_bang) continue;
      const bool module = t.delim == Delim::Brace && i >= 2 && toks[i - 1].kind == TokKind::Ident &&
                          toks[i - 2].is_ident("mod") && item_start(i - 2);
      const uint32_t id = static_cast<uint32_t>(scopes_.size());
      scopes_.push_back(Scope{cur, module ? id : scopes_[cur].module_id, module, {}});
      if (module) {
        Binding b;
        b.kind = BindKind::Module;
        b.name = ident_name(toks[i - 1]);
        b.module = id;
        b.at = i - 2;
        scopes_[cur].bindings.push_back(std::move(b));
      }
      open.emplace_back(partner[i], id);
      continue;
    }
    if (t.kind != TokKind::Ident) continue;
    const bool next_ident = i + 1 < n && toks[i + 1].kind == TokKind::Ident;
    if (t.is_ident("use") && item_start(i)) {
      read_use(i, cur);
    } else if (t.is_ident("extern") && i + 2 < n && toks[i + 1].is_ident("crate") && item_start(i) &&
               toks[i + 2].kind == TokKind::Ident) {
      Binding b;
      b.kind = BindKind::ExternCrate;
      b.target.segs.push_back(ident_name(toks[i + 2]));
      b.name = b.target.segs[0];
      b.at = i;
      if (i + 4 < n && toks[i + 3].is_ident("as") && toks[i + 4].kind == TokKind::Ident) {
        b.name = ident_name(toks[i + 4]);
        if (b.name == "faultry") faultry_crates_.push_back(b.target.segs[0]);
      }
      if (b.target.segs[0] != "self" && b.name != "_") scopes_[cur].bindings.push_back(std::move(b));
    } else if (t.is_ident("mod") && next_ident && i + 2 < n && toks[i + 2].is_punct(';') && item_start(i)) {
      Binding b;
      b.kind = BindKind::OutOfLine;
      b.name = ident_name(toks[i + 1]);
      b.at = i;
      scopes_[cur].bindings.push_back(std::move(b));
    } else if (next_ident && !(i > 0 && toks[i - 1].is_punct('\'')) &&
               (t.is_ident("struct") || t.is_ident("enum") || t.is_ident("union") || t.is_ident("trait") ||
                t.is_ident("type") || t.is_ident("fn") || t.is_ident("const") || t.is_ident("static"))) {
      // Other items' names: as a path's first segment they shadow a crate.
      Binding b;
      b.kind = BindKind::Item;
      b.name = ident_name(toks[i + 1]);
      b.at = i;
      scopes_[cur].bindings.push_back(std::move(b));
    }
  }
  std::sort(faultry_crates_.begin(), faultry_crates_.end());
  faultry_crates_.erase(std::unique(faultry_crates_.begin(), faultry_crates_.end()), faultry_crates_.end());
  // By name, for lookups; globs (no name) first; in source order within a name.
  for (Scope& scope : scopes_) {
    std::stable_sort(scope.bindings.begin(), scope.bindings.end(),
                     [](const Binding& a, const Binding& b) { return a.name < b.name; });
  }
}

// The bindings of `scope` named `name` (the globs, for an empty name).
std::pair<const DeriveNames::Binding*, const DeriveNames::Binding*> DeriveNames::named(uint32_t scope,
                                                                                     const std::string& name) const {
  const std::vector<Binding>& all = scopes_[scope].bindings;
  const auto first = std::lower_bound(all.begin(), all.end(), name,
                                      [](const Binding& b, const std::string& n) { return b.name < n; });
  const auto last = std::upper_bound(first, all.end(), name,
                                     [](const std::string& n, const Binding& b) { return n < b.name; });
  return {all.data() + (first - all.begin()), all.data() + (last - all.begin())};
}

// Where an item may start: at the start of a scope, after `;`, a closing brace,
// an attribute, or a visibility.
bool DeriveNames::item_start(size_t i) const {
  if (i == 0) return true;
  const Token& p = toks_[i - 1];
  if (p.kind == TokKind::Open || p.is_punct(';') || p.is_ident("pub")) return true;
  if (p.kind != TokKind::Close) return false;
  if (p.delim == Delim::Brace || p.delim == Delim::Bracket) return true;
  const size_t open = partner_[i - 1];
  return p.delim == Delim::Paren && open > 0 && toks_[open - 1].is_ident("pub");
}

bool DeriveNames::colons(size_t i) const {
  return i + 1 < toks_.size() && toks_[i].is_punct(':') && toks_[i].joint && toks_[i + 1].is_punct(':');
}

size_t DeriveNames::after(size_t i) const { return toks_[i].kind == TokKind::Open ? partner_[i] + 1 : i + 1; }

uint32_t DeriveNames::line_of(size_t token) const { return spans_[toks_[token].start_span()].line; }

uint32_t DeriveNames::module_of(uint32_t scope) const { return scopes_[scope].module_id; }

bool DeriveNames::is_faultry(const std::string& crate) const {
  return std::binary_search(faultry_crates_.begin(), faultry_crates_.end(), crate);
}

// `use TREE ;` at token `use`: every name it binds, into `scope`.
void DeriveNames::read_use(size_t use, uint32_t scope) {
  size_t end = use + 1;
  while (end < toks_.size() && !toks_[end].is_punct(';') && toks_[end].kind != TokKind::Close) end = after(end);
  if (end >= toks_.size() || !toks_[end].is_punct(';')) return;
  // Groups are read from a list, not by recursion: a file may nest them deeply.
  std::vector<std::pair<std::pair<size_t, size_t>, Path>> pending{{{use + 1, end}, Path{}}};
  while (!pending.empty()) {
    const auto [range, prefix] = std::move(pending.back());
    pending.pop_back();
    for (size_t k = range.first; k < range.second;) {
      size_t tree_end = k;
      while (tree_end < range.second && !toks_[tree_end].is_punct(',')) tree_end = after(tree_end);
      read_tree(k, tree_end, prefix, scope, use, pending);
      k = tree_end + 1;
    }
  }
}

// One tree of a `use` item, toks[begin, end), below `prefix`.
void DeriveNames::read_tree(size_t begin, size_t end, const Path& prefix, uint32_t scope, size_t at,
                            std::vector<std::pair<std::pair<size_t, size_t>, Path>>& pending) {
  Path path = prefix;
  size_t k = begin;
  if (colons(k) && k + 1 < end) {
    if (path.segs.empty()) path.absolute = true;
    k += 2;
  }
  while (k < end) {
    const Token& t = toks_[k];
    if (t.is_punct('*') && k + 1 == end) {
      Binding b;
      b.kind = BindKind::Glob;
      b.target = std::move(path);
      b.at = at;
      scopes_[scope].bindings.push_back(std::move(b));
      return;
    }
    if (t.is_open(Delim::Brace) && partner_[k] + 1 == end) {
      pending.push_back({{k + 1, partner_[k]}, std::move(path)});
      return;
    }
    if (t.kind != TokKind::Ident || t.is_ident("as") || path.segs.size() == kMaxSegments) return;
    path.segs.push_back(ident_name(t));
    ++k;
    if (!colons(k)) break;
    k += 2;
  }
  if (path.segs.empty()) return;
  std::string name = path.segs.back();
  if (k < end) {
    if (!toks_[k].is_ident("as") || k + 2 != end || toks_[k + 1].kind != TokKind::Ident) return;
    name = ident_name(toks_[k + 1]);
  }
  if (path.segs.back() == "self") {  // `use a::{self}`: the module `a` itself
    path.segs.pop_back();
    if (path.segs.empty()) return;
    if (k == end) name = path.segs.back();
  }
  if (name == "_") return;  // `as _` binds no name
  Binding b;
  b.kind = BindKind::Use;
  b.name = std::move(name);
  b.target = std::move(path);
  b.at = at;
  scopes_[scope].bindings.push_back(std::move(b));
}

// Of two answers for one name in one scope, the one the compiler takes: in the
// macro namespace a derive, faultry's first (two derives of one name would
// conflict, so the other answer is a name of another namespace that the file
// cannot tell apart); in the type namespace a module or a crate.
int DeriveNames::rank(const Value& v, Ns ns) {
  switch (v.kind) {
    case VKind::Ours: return 4;
    case VKind::Other: return 3;
    case VKind::Crate:
    case VKind::Foreign:
    case VKind::Module: return ns == Ns::Type ? 4 : 0;
    case VKind::Unknown: return 2;
    case VKind::Item: return ns == Ns::Type ? 1 : 0;
    case VKind::None: return 0;
  }
  return 0;
}

DeriveNames::Value DeriveNames::too_much() {
  Value v;
  v.kind = VKind::Unknown;
  v.text = "there are too many imports and scopes to follow";
  return v;
}

DeriveNames::Value DeriveNames::crate_value(const std::string& name) const {
  Value v;
  v.kind = is_faultry(name) || std_crate(name) ? VKind::Crate : VKind::Foreign;
  v.text = name;
  return v;
}

// What `path`, written in `scope`, names in `ns`. `in_use`: the path of a `use`
// item; `self` is that item, which its own path does not see.
DeriveNames::Value DeriveNames::follow(const Path& path, uint32_t scope, Ns ns, bool in_use, const Binding* self,
                                       int& budget) const {
  Value cur;
  if (--budget < 0) return too_much();
  const std::vector<std::string>& s = path.segs;
  if (s.empty()) return cur;
  size_t i = 1;
  if (path.absolute) {
    cur = crate_value(s[0]);
  } else if (s[0] == "crate") {
    cur.kind = VKind::Module;
    cur.scope = 0;
    cur.assumed_root = true;
  } else if (s[0] == "self" || s[0] == "super") {
    uint32_t m = module_of(scope);
    for (i = s[0] == "self" ? 1 : 0; i < s.size() && s[i] == "super"; ++i) {
      if (m == 0) {
        cur.kind = VKind::Unknown;
        cur.text = "`super` of the file's top level is outside the file";
        return cur;
      }
      m = module_of(scopes_[m].parent);
    }
    cur.kind = VKind::Module;
    cur.scope = m;
  } else if (s[0] == "Self" || s[0] == "$crate") {
    cur.kind = VKind::Unknown;
    cur.text = "`" + s[0] + "` cannot be followed";
    return cur;
  } else {
    cur = lookup_chain(s[0], scope, s.size() == 1 ? ns : Ns::Type, in_use, self, budget);
  }
  for (; i < s.size(); ++i) {
    const bool last = i + 1 == s.size();
    const Ns step = last ? ns : Ns::Type;
    switch (cur.kind) {
      case VKind::Crate:
        // faultry's only public name is the derive; std's derives are not `Error`.
        if (is_faultry(cur.text) && s[i] == "Error") {
          cur.kind = last && ns == Ns::Macro ? VKind::Ours : VKind::None;
          cur.text = cur.text + "::Error";
        } else {
          cur.kind = step == Ns::Macro ? VKind::None : VKind::Item;
        }
        break;
      case VKind::Foreign:
        cur.text += "::" + s[i];
        if (last && ns == Ns::Macro) cur.kind = VKind::Other;
        break;
      case VKind::Module: {
        const bool assumed_root = cur.assumed_root;
        const size_t via = cur.via;
        const bool named_error = cur.named_error;
        cur = lookup_here(s[i], cur.scope, step, nullptr, budget);
        if (cur.kind == VKind::None && assumed_root) {
          cur.kind = VKind::Unknown;
          cur.text = "the file may not be the crate root";
        }
        if (cur.via == static_cast<size_t>(-1)) cur.via = via;
        cur.named_error = cur.named_error || named_error;
        break;
      }
      case VKind::Item:
        cur.kind = step == Ns::Macro ? VKind::None : VKind::Item;
        break;
      case VKind::None:
      case VKind::Unknown:
      case VKind::Ours:
      case VKind::Other:
        return cur;
    }
  }
  // A macro lookup that ends at a crate, a module or another item finds no derive.
  if (ns == Ns::Macro && cur.kind != VKind::Ours && cur.kind != VKind::Other && cur.kind != VKind::Unknown)
    cur.kind = VKind::None;
  return cur;
}

// `name` from `scope` outwards: the blocks around it up to its module; for a
// `use` path, then the top level (edition 2015's reading); in the type
// namespace, at last a crate of that name.
DeriveNames::Value DeriveNames::lookup_chain(const std::string& name, uint32_t scope, Ns ns, bool in_use,
                                             const Binding* self, int& budget) const {
  for (uint32_t sc = scope;; sc = scopes_[sc].parent) {
    // Each scope counts: blocks nested past the budget are not looked through.
    if (--budget < 0) return too_much();
    Value v = lookup_here(name, sc, ns, self, budget);
    if (v.kind != VKind::None) return v;
    if (scopes_[sc].module) break;
  }
  if (in_use && module_of(scope) != 0) {
    Value v = lookup_here(name, 0, ns, self, budget);
    if (v.kind != VKind::None) return v;
  }
  return ns == Ns::Type ? crate_value(name) : Value();
}

// `name` among the names `scope` itself binds: its items and imports first, then
// what its glob imports bring.
DeriveNames::Value DeriveNames::lookup_here(const std::string& name, uint32_t scope, Ns ns, const Binding* self,
                                            int& budget) const {
  Value best;
  for (auto [b, end] = named(scope, name); b != end && budget >= 0; ++b) {
    if (b == self || b->kind == BindKind::Glob) continue;
    Value v = eval(*b, scope, ns, budget);
    if (rank(v, ns) > rank(best, ns)) best = std::move(v);
  }
  if (best.kind != VKind::None) return best;
  for (auto [glob, end] = named(scope, std::string()); glob != end && budget >= 0; ++glob) {
    const Binding& g = *glob;
    if (&g == self || g.kind != BindKind::Glob) continue;
    const Value from = follow(g.target, scope, Ns::Type, true, &g, budget);
    Value v;
    if (from.kind == VKind::Crate) {
      if (is_faultry(from.text) && name == "Error" && ns == Ns::Macro) {
        v.kind = VKind::Ours;
        v.text = from.text + "::Error";
      }
    } else if (from.kind == VKind::Module) {
      v = lookup_here(name, from.scope, ns, &g, budget);
    } else if ((from.kind == VKind::Foreign || from.kind == VKind::Unknown) && ns == Ns::Macro) {
      // A glob of another crate's module, or of one outside the file, may hold
      // a name of any kind; in the type namespace it is taken to hold no crate.
      v.kind = VKind::Unknown;
      v.text = "`" + name + "` may come from the glob import at line " + std::to_string(line_of(g.at));
    }
    v.via = g.at;
    if (rank(v, ns) > rank(best, ns)) best = std::move(v);
  }
  return best;
}

DeriveNames::Value DeriveNames::eval(const Binding& b, uint32_t scope, Ns ns, int& budget) const {
  Value v;
  switch (b.kind) {
    case BindKind::Use:
      v = follow(b.target, scope, ns, true, &b, budget);
      v.via = b.at;  // the outermost `use`: the one beside the derive
      v.named_error = v.named_error || b.target.segs.back() == "Error";
      return v;
    case BindKind::ExternCrate:
      return ns == Ns::Type ? crate_value(b.target.segs[0]) : v;
    case BindKind::Module:
      if (ns == Ns::Type) {
        v.kind = VKind::Module;
        v.scope = b.module;
      }
      return v;
    case BindKind::OutOfLine:
      if (ns == Ns::Type) {
        v.kind = VKind::Unknown;
        v.text = "module `" + b.name + "` (line " + std::to_string(line_of(b.at)) + ") is in another file";
      }
      return v;
    case BindKind::Item:
      if (ns == Ns::Type) v.kind = VKind::Item;
      return v;
    case BindKind::Glob:
      return v;
  }
  return v;
}

DeriveVerdict DeriveNames::judge(size_t begin, size_t end) const {
  Path path;
  std::string written;
  size_t k = begin;
  if (colons(k)) {
    path.absolute = true;
    written = "::";
    k += 2;
  }
  bool parsed = true;
  while (k < end && parsed) {
    if (toks_[k].kind != TokKind::Ident) {
      parsed = false;
      break;
    }
    path.segs.push_back(ident_name(toks_[k]));
    written += token_text(toks_[k]);
    ++k;
    if (k == end) break;
    if (!colons(k)) parsed = false;
    written += "::";
    k += 2;
  }
  DeriveVerdict verdict;
  const bool named_error = end > begin && toks_[end - 1].is_ident("Error");
  if (!parsed || path.segs.empty()) {
    // Macro variables or no path at all: only the name is known.
    if (named_error) verdict.kind = DeriveKind::Ours;
    return verdict;
  }
  int budget = kBudget;
  const Value v = follow(path, scope_of_[begin], Ns::Macro, false, nullptr, budget);
  const std::string imported =
      v.via == static_cast<size_t>(-1) ? std::string() : " (imported at line " + std::to_string(line_of(v.via)) + ")";
  switch (v.kind) {
    case VKind::Ours:
      verdict.kind = DeriveKind::Ours;
      break;
    case VKind::Other:
      if (named_error || v.named_error ||
          (v.text.size() >= 7 && v.text.compare(v.text.size() - 7, 7, "::Error") == 0)) {
        verdict.kind = DeriveKind::Other;
        verdict.note = "derive(" + written + ") is " + (written == v.text ? "" : "`" + v.text + "`" + imported + ", ") +
                       "not faultry's derive: not expanded";
      }
      break;
    case VKind::Unknown:
      if (named_error || v.named_error) {
        verdict.kind = DeriveKind::Maybe;
        verdict.note = "cannot tell whether derive(" + written + ") is faultry's derive: " + v.text +
                       "; expanded as if it were";
      }
      break;
    default:
      // Nothing in the file names it: a bare `Error` is faultry's, in a file that
      // imports nothing or with `#[macro_use] extern crate faultry;` elsewhere.
      if (named_error) verdict.kind = DeriveKind::Ours;
      break;
  }
  return verdict;
}

}  // namespace faultry::cli
