#include "syntax/tokens.hpp"

#include "syntax/call_heap.hpp"  // c_malloc

#include <string.h>

namespace faultry {

Arena::Arena(Arena&& other) noexcept
    : blocks_(move(other.blocks_)), next_(other.next_), left_(other.left_) {
  other.next_ = nullptr;
  other.left_ = 0;
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    for (char* b : blocks_) c_free(b);
    blocks_ = move(other.blocks_);
    next_ = other.next_;
    left_ = other.left_;
    other.next_ = nullptr;
    other.left_ = 0;
  }
  return *this;
}

Arena::~Arena() {
  for (char* b : blocks_) c_free(b);
}

void* Arena::allocate(size_t n, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (n + pad > left_) {
    // Blocks double from 1 KiB up to 64 KiB; a longer piece gets a block of its
    // own. malloc aligns a block for any value.
    size_t size = size_t{1024} << (blocks_.size() < 6 ? blocks_.size() : 6);
    if (size < n) size = n;
    pad = 0;
    char* block = static_cast<char*>(c_malloc(size));
    if (block == nullptr) pod_detail::out_of_memory();
    blocks_.push_back(block);
    next_ = block;
    left_ = size;
  }
  char* p = next_ + pad;
  next_ = p + n;
  left_ -= n + pad;
  return p;
}

Text Arena::add(Str a, Str b) {
  const size_t n = a.size() + b.size();
  if (n == 0) return Text();
  if (n > UINT32_MAX) pod_detail::out_of_memory();
  char* p = static_cast<char*>(allocate(n, 1));
  if (!a.empty()) memcpy(p, a.data(), a.size());
  if (!b.empty()) memcpy(p + a.size(), b.data(), b.size());
  return Text::borrow(p, n);
}

bool TokenBuffer::assign(TokenStream stream) {
  toks = move(stream.toks);
  const uint32_t n = static_cast<uint32_t>(toks.size());
  partner.resize_unfilled(n);  // every entry is written below
  max_depth = 0;
  PodVector<uint32_t> open;
  const Token* t = toks.data();
  uint32_t* p = partner.data();
  for (uint32_t i = 0; i < n; ++i) {
    p[i] = i;
    if (t[i].kind == TokKind::Open) {
      open.push_back(i);
      if (open.size() > max_depth) max_depth = static_cast<uint32_t>(open.size());
    } else if (t[i].kind == TokKind::Close) {
      if (open.empty() || t[open.back()].delim != t[i].delim) {
        for (; i < n; ++i) p[i] = i;  // no entry left unwritten
        return false;
      }
      p[i] = open.back();
      p[open.back()] = i;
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
  if (r.begin >= r.end) return;
  const Token* t = buf.toks.data();
  const uint32_t* partner = buf.partner.data();
  // Copied in runs between the markers that are left out.
  uint32_t run = r.begin;
  for (uint32_t i = r.begin; i < r.end; ++i) {
    if (t[i].kind != TokKind::Open && t[i].kind != TokKind::Close) continue;
    const uint32_t p = partner[i];
    if (p >= r.begin && p < r.end && p != i) continue;
    // A visible group is always whole in a range the parser made; an invisible
    // marker may be cut off, and is dropped.
    out.toks.append(t + run, i - run);
    run = i + 1;
  }
  out.toks.append(t + run, r.end - run);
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

void print_range(const Token* toks, size_t n, bool keep_spacing, String& out) {
  bool glue = false;  // the previous token asks to be glued to this one
  for (size_t i = 0; i < n; ++i) {
    const Token& t = toks[i];
    if (i > 0 && !glue) out += ' ';
    glue = false;
    switch (t.kind) {
      case TokKind::Ident:
        if (t.raw) out += "r#";
        out.append(t.text_ptr, t.text_len);
        break;
      case TokKind::Literal:
        out.append(t.text_ptr, t.text_len);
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

String print_tokens(const TokenStream& ts) {
  String s;
  tokens_detail::print_range(ts.toks.data(), ts.toks.size(), true, s);
  return s;
}

String print_tokens(const TokenBuffer& buf, TokRange r) {
  TokenStream ts = range_stream(buf, r);
  return print_tokens(ts);
}

String key_text(const TokenStream& ts) {
  String s;
  tokens_detail::print_range(ts.toks.data(), ts.toks.size(), false, s);
  return s;
}

String key_text(const TokenBuffer& buf, TokRange r) {
  TokenStream ts = range_stream(buf, r);
  return key_text(ts);
}

namespace tokens_detail {

// Record sizes by TokKind, without the text bytes, and the size of the
// resolved-at field where a kind has one.
constexpr uint8_t kRecord[] = {1 + 1 + 4 + 4, 1 + 1 + 1 + 4, 1 + 4 + 4, 1 + 1 + 4 + 4 + 4, 1};
constexpr uint8_t kResolvedAt[] = {4, 4, 0, 4, 0};
constexpr uint8_t kHasText[] = {1, 0, 1, 0, 0};
static_assert(static_cast<int>(TokKind::Ident) == 0 && static_cast<int>(TokKind::Punct) == 1 &&
                  static_cast<int>(TokKind::Literal) == 2 && static_cast<int>(TokKind::Open) == 3 &&
                  static_cast<int>(TokKind::Close) == 4,
              "the tables are in TokKind order");

// A record's tag is its TokKind as a byte; the bits of its flags byte. The tags
// are constants, not a conversion at each use: at -O0 that is a call (3.3 M
// instructions per 1000 types, a warm `cargo check` under callgrind).
enum RecordTag : uint8_t {
  kIdentTag = static_cast<uint8_t>(TokKind::Ident),
  kPunctTag = static_cast<uint8_t>(TokKind::Punct),
  kLiteralTag = static_cast<uint8_t>(TokKind::Literal),
  kOpenTag = static_cast<uint8_t>(TokKind::Open),
  kCloseTag = static_cast<uint8_t>(TokKind::Close),
};
constexpr uint8_t kRawFlag = 1;         // Ident: written `r#name`
constexpr uint8_t kJointFlag = 1;       // Punct: joint
constexpr uint8_t kElsewhereFlag = 2;   // Ident, Punct: resolved elsewhere
constexpr uint8_t kKnownIdentFlag = 4;  // Ident: known_ident
constexpr uint8_t kIdentFlags = kRawFlag | kElsewhereFlag | kKnownIdentFlag;
constexpr uint8_t kPunctFlags = kJointFlag | kElsewhereFlag;
constexpr uint8_t kElsewhereDelim = 4;  // Open: resolved elsewhere, in the delimiter byte

// An identifier's flags but the resolution.
FY_INLINE uint8_t ident_flags(const Token* t) {
  return static_cast<uint8_t>((t->raw ? kRawFlag : 0) | (t->known_ident ? kKnownIdentFlag : 0));
}

// Little-endian 32-bit values; one load or store where the host is little-endian.
#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_MSC_VER)
FY_INLINE uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
FY_INLINE uint8_t* put_u32(uint8_t* p, uint32_t v) {
  memcpy(p, &v, 4);
  return p + 4;
}
#else
FY_INLINE uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
FY_INLINE uint8_t* put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
  return p + 4;
}
#endif
// The same as one move each, unoptimised too: a store or load through a type
// that may sit at any address and alias anything.
#if ((defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) && (defined(__GNUC__) || defined(__clang__))
typedef uint32_t loose_u32 __attribute__((aligned(1), may_alias));
#define FY_READ_U32(p) (*reinterpret_cast<const tokens_detail::loose_u32*>(p))
#define FY_PUT_U32(p, v) (*reinterpret_cast<tokens_detail::loose_u32*>(p) = (v))
#else
#define FY_READ_U32(p) tokens_detail::read_u32(p)
#define FY_PUT_U32(p, v) tokens_detail::put_u32((p), (v))
#endif

struct OpenGroup {
  Delim delim;
  SpanId close_span;
};

}  // namespace tokens_detail

bool decode_tokens(const uint8_t* data, size_t len, TokenStream& out) {
  out.toks.clear();
  if (len == 0) return true;
  if (data == nullptr) return false;
  // A record takes at least 7 bytes, but for a close, which follows an open of 14.
  out.toks.reserve(len / 7 + 1);
  PodVector<tokens_detail::OpenGroup> open;
  const uint8_t* p = data;
  const uint8_t* const end = data + len;
  // `need(n)`: n more bytes are there.
#define FY_NEED(n)                                          \
  do {                                                      \
    if (static_cast<size_t>(end - p) < (n)) return false;   \
  } while (0)
  // Each record is read at fixed offsets from its start, once its length is known
  // to be there.
  while (p < end) {
    Token t = kBlankToken;
    const uint8_t tag = *p++;
    switch (tag) {
      case tokens_detail::kIdentTag: {
        FY_NEED(9);
        const uint8_t flags = p[0];
        if (flags > tokens_detail::kIdentFlags) return false;
        t.kind = TokKind::Ident;
        t.raw = (flags & tokens_detail::kRawFlag) != 0;
        t.resolved_elsewhere = (flags & tokens_detail::kElsewhereFlag) != 0;
        t.known_ident = (flags & tokens_detail::kKnownIdentFlag) != 0;
        if (t.resolved_elsewhere) {
          FY_NEED(13);
          t.resolved_at = FY_READ_U32(p + 1);
          p += 4;
        }
        t.span = FY_READ_U32(p + 1);
        const uint32_t n = FY_READ_U32(p + 5);
        p += 9;
        FY_NEED(n);
        if (n == 0) return false;
        t.text_ptr = reinterpret_cast<const char*>(p);
        t.text_len = n;
        p += n;
        break;
      }
      case tokens_detail::kPunctTag: {
        FY_NEED(6);
        t.kind = TokKind::Punct;
        t.ch = static_cast<char>(p[0]);
        const uint8_t flags = p[1];
        if (flags > tokens_detail::kPunctFlags) return false;
        t.joint = (flags & tokens_detail::kJointFlag) != 0;
        t.resolved_elsewhere = (flags & tokens_detail::kElsewhereFlag) != 0;
        if (t.resolved_elsewhere) {
          FY_NEED(10);
          t.resolved_at = FY_READ_U32(p + 2);
          p += 4;
        }
        t.span = FY_READ_U32(p + 2);
        p += 6;
        if (static_cast<unsigned char>(t.ch) < 0x21 || static_cast<unsigned char>(t.ch) > 0x7E) return false;
        break;
      }
      case tokens_detail::kLiteralTag: {
        FY_NEED(8);
        t.kind = TokKind::Literal;
        t.span = FY_READ_U32(p);
        const uint32_t n = FY_READ_U32(p + 4);
        p += 8;
        FY_NEED(n);
        if (n == 0) return false;
        t.text_ptr = reinterpret_cast<const char*>(p);
        t.text_len = n;
        p += n;
        break;
      }
      case tokens_detail::kOpenTag: {
        FY_NEED(13);
        const uint8_t d = p[0];
        if (d > (static_cast<uint8_t>(Delim::None) | tokens_detail::kElsewhereDelim)) return false;
        t.kind = TokKind::Open;
        t.delim = static_cast<Delim>(d & ~tokens_detail::kElsewhereDelim);
        t.resolved_elsewhere = (d & tokens_detail::kElsewhereDelim) != 0;
        if (t.resolved_elsewhere) {
          FY_NEED(17);
          t.resolved_at = FY_READ_U32(p + 1);
          p += 4;
        }
        t.span = FY_READ_U32(p + 1);
        t.open_span = FY_READ_U32(p + 5);
        open.push_back(tokens_detail::OpenGroup{t.delim, FY_READ_U32(p + 9)});
        p += 13;
        break;
      }
      case tokens_detail::kCloseTag:
        if (open.empty()) return false;
        t.kind = TokKind::Close;
        t.delim = open.back().delim;
        t.span = open.back().close_span;
        open.pop_back();
        break;
      default:
        return false;
    }
    out.toks.push_back(t);
  }
#undef FY_NEED
  return open.empty();
}

size_t encoded_size(const TokenStream& ts) {
  using namespace tokens_detail;
  size_t n = 0;
  const Token* const end = ts.toks.end();
  for (const Token* t = ts.toks.begin(); t != end; ++t) {
    const size_t kind = static_cast<size_t>(t->kind);
    n += kRecord[kind] + kHasText[kind] * size_t{t->text_len} + (t->resolved_elsewhere ? kResolvedAt[kind] : 0);
  }
  return n;
}

size_t encoded_size_bound(const TokenStream& ts) {
  // Only identifiers and literals have text; an open record, the longest, takes 18.
  // Four at a time: unoptimised, the loop costs more than the sum.
  size_t text = 0;
  const Token* t = ts.toks.begin();
  const Token* const end = ts.toks.end();
  for (; end - t >= 4; t += 4) text += size_t{t[0].text_len} + t[1].text_len + t[2].text_len + t[3].text_len;
  for (; t != end; ++t) text += t->text_len;
  return ts.toks.size() * size_t{18} + text;
}

// Each record is written at fixed offsets from its start, which moves once. The
// fields are read into locals first: unoptimised, each member access through the
// token would load its address again.
namespace tokens_detail {

// One record of a token resolved elsewhere (those carry one more field): the
// rare case, out of the encoder's loop. Returns the end of the record; for an
// open, `close_span` is where its close span goes.
uint8_t* encode_elsewhere(const Token* t, uint8_t* p, uint8_t** close_span) {
  const TokKind kind = t->kind;
  if (kind == TokKind::Ident) {
    p[0] = kIdentTag;
    p[1] = static_cast<uint8_t>(ident_flags(t) | kElsewhereFlag);
    FY_PUT_U32(p + 2, t->resolved_at);
    FY_PUT_U32(p + 6, t->span);
    FY_PUT_U32(p + 10, t->text_len);
    memcpy(p + 14, t->text_ptr, t->text_len);
    return p + 14 + t->text_len;
  }
  if (kind == TokKind::Punct) {
    p[0] = kPunctTag;
    p[1] = static_cast<uint8_t>(t->ch);
    p[2] = static_cast<uint8_t>((t->joint ? kJointFlag : 0) | kElsewhereFlag);
    FY_PUT_U32(p + 3, t->resolved_at);
    FY_PUT_U32(p + 7, t->span);
    return p + 11;
  }
  // An open (a literal and a close are never resolved elsewhere).
  p[0] = kOpenTag;
  p[1] = static_cast<uint8_t>(static_cast<uint8_t>(t->delim) | kElsewhereDelim);
  FY_PUT_U32(p + 2, t->resolved_at);
  FY_PUT_U32(p + 6, t->span);
  FY_PUT_U32(p + 10, t->open_span);
  FY_PUT_U32(p + 14, t->span);
  *close_span = p + 14;
  return p + 18;
}

}  // namespace tokens_detail

uint8_t* encode_into(const TokenStream& ts, uint8_t* p) {
  // Where each open group's close span goes, known only at its close: a small
  // stack here, the rest (deeper nesting) in `deep`.
  constexpr size_t kStack = 64;
  uint8_t* close_spans[kStack];
  size_t depth = 0;
  PodVector<uint8_t*> deep;
  // A record's first bytes are written as one value, and the next field then
  // written over its last bytes: fewer stores, which counts unoptimised.
  const Token* const end = ts.toks.end();
  for (const Token* t = ts.toks.begin(); t != end; ++t) {
    uint8_t* close_span;
    switch (t->kind) {
      case TokKind::Punct:
        if (t->resolved_elsewhere) {
          p = tokens_detail::encode_elsewhere(t, p, &close_span);
          break;
        }
        FY_PUT_U32(p, uint32_t{tokens_detail::kPunctTag} | static_cast<uint32_t>(static_cast<uint8_t>(t->ch)) << 8 |
                          static_cast<uint32_t>(t->joint ? tokens_detail::kJointFlag : 0) << 16);
        FY_PUT_U32(p + 3, t->span);
        p += 7;
        break;
      case TokKind::Ident:
        if (t->resolved_elsewhere) {
          p = tokens_detail::encode_elsewhere(t, p, &close_span);
          break;
        }
        FY_PUT_U32(p, uint32_t{tokens_detail::kIdentTag} | uint32_t{tokens_detail::ident_flags(t)} << 8);
        FY_PUT_U32(p + 2, t->span);
        FY_PUT_U32(p + 6, t->text_len);
        memcpy(p + 10, t->text_ptr, t->text_len);
        p += 10 + t->text_len;
        break;
      case TokKind::Literal:
        p[0] = tokens_detail::kLiteralTag;
        FY_PUT_U32(p + 1, t->span);
        FY_PUT_U32(p + 5, t->text_len);
        memcpy(p + 9, t->text_ptr, t->text_len);
        p += 9 + t->text_len;
        break;
      case TokKind::Open:
        if (t->resolved_elsewhere) {
          p = tokens_detail::encode_elsewhere(t, p, &close_span);
        } else {
          FY_PUT_U32(p, uint32_t{tokens_detail::kOpenTag} | static_cast<uint32_t>(t->delim) << 8);
          FY_PUT_U32(p + 2, t->span);
          FY_PUT_U32(p + 6, t->open_span);
          // The close span is not known yet; the receiving side ignores it on
          // output, and the echo test patches it below.
          FY_PUT_U32(p + 10, t->span);
          close_span = p + 10;
          p += 14;
        }
        if (depth < kStack) {
          close_spans[depth] = close_span;
        } else {
          deep.push_back(close_span);
        }
        ++depth;
        break;
      case TokKind::Close:
        if (depth > 0) {
          --depth;
          uint8_t* at = depth < kStack ? close_spans[depth] : deep.back();
          if (depth >= kStack) deep.pop_back();
          FY_PUT_U32(at, t->span);
        }
        *p++ = tokens_detail::kCloseTag;
        break;
    }
  }
  return p;
}

void encode_tokens(const TokenStream& ts, PodVector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + encoded_size(ts));
  if (out.size() > at) encode_into(ts, out.data() + at);
}

}  // namespace faultry
