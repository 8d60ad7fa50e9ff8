#include "syntax/tokens.hpp"

#include <cstring>

namespace faultry {

bool TokenBuffer::assign(TokenStream stream) {
  toks = std::move(stream.toks);
  partner.assign(toks.size(), 0);
  max_depth = 0;
  std::vector<uint32_t> open;
  for (uint32_t i = 0; i < toks.size(); ++i) {
    partner[i] = i;
    if (toks[i].kind == TokKind::Open) {
      open.push_back(i);
      if (open.size() > max_depth) max_depth = static_cast<uint32_t>(open.size());
    } else if (toks[i].kind == TokKind::Close) {
      if (open.empty() || toks[open.back()].delim != toks[i].delim) return false;
      partner[i] = open.back();
      partner[open.back()] = i;
      open.pop_back();
    }
  }
  return open.empty();
}

SpanId TokenBuffer::first_span(TokRange r) const {
  if (r.empty() || r.begin >= toks.size()) return kCallSite;
  // Invisible delimiters have no place in the source: report at what they hold.
  uint32_t i = r.begin;
  while (i + 1 < r.end && toks[i].delim == Delim::None &&
         (toks[i].kind == TokKind::Open || toks[i].kind == TokKind::Close))
    ++i;
  return toks[i].start_span();
}

SpanId TokenBuffer::last_span(TokRange r) const {
  if (r.empty() || r.end > toks.size()) return kCallSite;
  uint32_t i = r.end - 1;
  while (i > r.begin && toks[i].delim == Delim::None &&
         (toks[i].kind == TokKind::Open || toks[i].kind == TokKind::Close))
    --i;
  return toks[i].span;
}

void append_range(TokenStream& out, const TokenBuffer& buf, TokRange r) {
  if (r.end > buf.size()) r.end = buf.size();
  for (uint32_t i = r.begin; i < r.end; ++i) {
    const Token& t = buf[i];
    if ((t.kind == TokKind::Open || t.kind == TokKind::Close)) {
      uint32_t p = buf.partner[i];
      bool matched = p >= r.begin && p < r.end && p != i;
      if (!matched) {
        // A visible group is always whole in a range the parser made; an invisible
        // marker may be cut off, and is dropped.
        continue;
      }
    }
    out.toks.push_back(t);
  }
}

TokenStream range_stream(const TokenBuffer& buf, TokRange r) {
  TokenStream ts;
  append_range(ts, buf, r);
  return ts;
}

namespace tokens_detail {

const char* open_text(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Brace: return "{";
    case Delim::Bracket: return "[";
    case Delim::None: return "\xC2\xAB";  // «
  }
  return "?";
}

const char* close_text(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Brace: return "}";
    case Delim::Bracket: return "]";
    case Delim::None: return "\xC2\xBB";  // »
  }
  return "?";
}

void print_range(const Token* toks, size_t n, bool keep_spacing, std::string& out) {
  bool glue = false;  // the previous token asks to be glued to this one
  for (size_t i = 0; i < n; ++i) {
    const Token& t = toks[i];
    if (i > 0 && !glue) out += ' ';
    glue = false;
    switch (t.kind) {
      case TokKind::Ident:
        if (t.raw) out += "r#";
        out += t.text;
        break;
      case TokKind::Literal:
        out += t.text;
        break;
      case TokKind::Punct:
        out += t.ch;
        if (t.ch == '\'' && i + 1 < n && toks[i + 1].kind == TokKind::Ident) {
          glue = true;  // a lifetime
        } else if (keep_spacing && t.joint && i + 1 < n && toks[i + 1].kind == TokKind::Punct) {
          glue = true;
        }
        break;
      case TokKind::Open:
        out += open_text(t.delim);
        break;
      case TokKind::Close:
        out += close_text(t.delim);
        break;
    }
  }
}

}  // namespace tokens_detail

std::string print_tokens(const TokenStream& ts) {
  std::string s;
  tokens_detail::print_range(ts.toks.data(), ts.toks.size(), true, s);
  return s;
}

std::string print_tokens(const TokenBuffer& buf, TokRange r) {
  TokenStream ts = range_stream(buf, r);
  return print_tokens(ts);
}

std::string key_text(const TokenStream& ts) {
  std::string s;
  tokens_detail::print_range(ts.toks.data(), ts.toks.size(), false, s);
  return s;
}

std::string key_text(const TokenBuffer& buf, TokRange r) {
  TokenStream ts = range_stream(buf, r);
  return key_text(ts);
}

namespace tokens_detail {

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;

  uint8_t u8() {
    if (p >= end) {
      ok = false;
      return 0;
    }
    return *p++;
  }
  uint32_t u32() {
    if (end - p < 4) {
      ok = false;
      p = end;
      return 0;
    }
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    return v;
  }
  bool bytes(std::string& s) {
    uint32_t n = u32();
    if (!ok || static_cast<size_t>(end - p) < n) {
      ok = false;
      return false;
    }
    s.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    return true;
  }
};

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 24));
}

}  // namespace tokens_detail

bool decode_tokens(const uint8_t* data, size_t len, TokenStream& out) {
  tokens_detail::Reader r{data, data + len};
  std::vector<std::pair<Delim, SpanId>> open;  // delimiter and close span of each open group
  out.toks.clear();
  while (r.ok && r.p < r.end) {
    Token t;
    uint8_t flags = 0;
    switch (r.u8()) {
      case 0:
        t.kind = TokKind::Ident;
        flags = r.u8();
        if (flags > 3) return false;
        t.raw = (flags & 1) != 0;
        t.resolved_elsewhere = (flags & 2) != 0;
        if (t.resolved_elsewhere) t.resolved_at = r.u32();
        t.span = r.u32();
        if (!r.bytes(t.text) || t.text.empty()) return false;
        break;
      case 1:
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(r.u8());
        flags = r.u8();
        if (flags > 3) return false;
        t.joint = (flags & 1) != 0;
        t.resolved_elsewhere = (flags & 2) != 0;
        if (t.resolved_elsewhere) t.resolved_at = r.u32();
        t.span = r.u32();
        if (static_cast<unsigned char>(t.ch) < 0x21 || static_cast<unsigned char>(t.ch) > 0x7E) return false;
        break;
      case 2:
        t.kind = TokKind::Literal;
        t.span = r.u32();
        if (!r.bytes(t.text) || t.text.empty()) return false;
        break;
      case 3: {
        t.kind = TokKind::Open;
        uint8_t d = r.u8();
        if (d > 7) return false;
        t.delim = static_cast<Delim>(d & 3);
        t.resolved_elsewhere = (d & 4) != 0;
        if (t.resolved_elsewhere) t.resolved_at = r.u32();
        t.span = r.u32();
        t.open_span = r.u32();
        SpanId close = r.u32();
        open.push_back({t.delim, close});
        break;
      }
      case 4:
        if (open.empty()) return false;
        t.kind = TokKind::Close;
        t.delim = open.back().first;
        t.span = open.back().second;
        open.pop_back();
        break;
      default:
        return false;
    }
    if (!r.ok) return false;
    out.toks.push_back(std::move(t));
  }
  return r.ok && open.empty();
}

void encode_tokens(const TokenStream& ts, std::vector<uint8_t>& out) {
  using tokens_detail::put_u32;
  std::vector<SpanId> close_spans;
  for (const Token& t : ts.toks) {
    switch (t.kind) {
      case TokKind::Ident:
        out.push_back(0);
        out.push_back(static_cast<uint8_t>((t.raw ? 1 : 0) | (t.resolved_elsewhere ? 2 : 0)));
        if (t.resolved_elsewhere) put_u32(out, t.resolved_at);
        put_u32(out, t.span);
        put_u32(out, static_cast<uint32_t>(t.text.size()));
        out.insert(out.end(), t.text.begin(), t.text.end());
        break;
      case TokKind::Punct:
        out.push_back(1);
        out.push_back(static_cast<uint8_t>(t.ch));
        out.push_back(static_cast<uint8_t>((t.joint ? 1 : 0) | (t.resolved_elsewhere ? 2 : 0)));
        if (t.resolved_elsewhere) put_u32(out, t.resolved_at);
        put_u32(out, t.span);
        break;
      case TokKind::Literal:
        out.push_back(2);
        put_u32(out, t.span);
        put_u32(out, static_cast<uint32_t>(t.text.size()));
        out.insert(out.end(), t.text.begin(), t.text.end());
        break;
      case TokKind::Open:
        out.push_back(3);
        out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(t.delim) | (t.resolved_elsewhere ? 4 : 0)));
        if (t.resolved_elsewhere) put_u32(out, t.resolved_at);
        put_u32(out, t.span);
        put_u32(out, t.open_span);
        // The close span is not known yet; the receiving side ignores it on output,
        // and the echo test patches it below.
        close_spans.push_back(static_cast<SpanId>(out.size()));
        put_u32(out, t.span);
        break;
      case TokKind::Close: {
        if (!close_spans.empty()) {
          uint32_t at = close_spans.back();
          close_spans.pop_back();
          SpanId s = t.span;
          out[at] = static_cast<uint8_t>(s);
          out[at + 1] = static_cast<uint8_t>(s >> 8);
          out[at + 2] = static_cast<uint8_t>(s >> 16);
          out[at + 3] = static_cast<uint8_t>(s >> 24);
        }
        out.push_back(4);
        break;
      }
    }
  }
}

}  // namespace faultry
