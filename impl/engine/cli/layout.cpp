#include "cli/layout.hpp"

#include <cstring>
#include <string_view>
#include <vector>

#include "cli/token_text.hpp"

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace faultry::cli {
namespace {

// Keywords that keep a space before what follows: `impl ::core::fmt::Display`,
// `if (a)`, `return &x`, `dyn ::x::Y`.
constexpr std::string_view kSpacedKeywords[] = {
    "as",   "break", "const", "continue", "dyn",    "else",   "enum",  "extern", "for",   "if",
    "impl", "in",    "let",   "loop",     "match",  "mod",    "move",  "mut",    "ref",   "return",
    "static", "struct", "trait", "type",  "unsafe", "use",    "where", "while",  "yield",
};

// Keywords whose brace group is always an indented level: item and function
// bodies, `match` arms, control flow.
constexpr std::string_view kBlockKeywords[] = {
    "enum", "else", "fn", "for", "if", "impl", "loop", "match", "mod", "struct", "trait", "union", "unsafe", "while",
};

// A brace group that would take a line past this width goes on lines of its own.
constexpr size_t kLineWidth = 100;
// How many token trees the keyword of a brace group may stand before it.
constexpr size_t kLookBack = 1000;

template <size_t N>
bool one_of(const std::string& s, const std::string_view (&list)[N]) {
  for (std::string_view w : list)
    if (s == w) return true;
  return false;
}

// What a punctuation mark is doing, which decides the spaces around it.
enum class Role : uint8_t {
  Other,         // a binary operator, `=`, `+`, `|`: spaces around
  PathStart,     // the first `:` of `::`
  PathSep,       // the second `:` of `::`: nothing after it
  Colon,         // `x: T`: nothing before
  GenericOpen,   // `Vec<`: nothing around
  GenericClose,  // `>` of generics: nothing before
  ParamsClose,   // `>` of `impl<..>` or `for<..>`: nothing before, a space after
  Arrow,         // the `>` of `->` or `=>`
  Unary,         // `&x`, `*x`, `-1`, `!x`: nothing after
  MacroBang,     // `name!`
  Dot,           // `a.b`: nothing around
  Range,         // `..`: spaces around
  Hash,          // `#` of an attribute
};

class PlainLayout {
 public:
  explicit PlainLayout(const TokenStream& ts) : t_(ts.toks), n_(ts.toks.size()) {}

  std::string run() {
    match_groups();
    decide_blocks();
    role_.assign(n_, Role::Other);
    frames_.push_back(Frame{true, false, false, 0, false, -1});
    for (size_t i = 0; i < n_; ++i) step(i);
    newline();
    return out_;
  }

 private:
  struct Frame {
    bool block;  // the top level, or a brace group laid out as an indented level
    bool attr;   // the brackets of an outer attribute at a block's level
    bool empty;
    int angle;   // open generic brackets at this level
    bool where;  // inside a `where` clause at this level
    int params;  // the angle depth at which `impl<` or `for<` opened, or -1
  };

  static constexpr size_t kNone = static_cast<size_t>(-1);

  bool punct(size_t i, char c) const { return i < n_ && t_[i].is_punct(c); }
  bool open(size_t i) const { return i < n_ && t_[i].kind == TokKind::Open; }
  bool invisible(size_t i) const {
    return (t_[i].kind == TokKind::Open || t_[i].kind == TokKind::Close) && t_[i].delim == Delim::None;
  }
  // An identifier that reads as a name, not as a spaced keyword.
  bool name(size_t i) const {
    return i < n_ && t_[i].kind == TokKind::Ident && (t_[i].raw || !one_of(ident_name(t_[i]), kSpacedKeywords));
  }
  bool keyword(size_t i) const { return i < n_ && t_[i].kind == TokKind::Ident && !name(i); }
  bool close_of(size_t i, Delim d) const { return i < n_ && t_[i].kind == TokKind::Close && t_[i].delim == d; }

  void match_groups() {
    partner_.assign(n_, kNone);
    parent_.assign(n_, kNone);
    std::vector<size_t> stack;
    for (size_t i = 0; i < n_; ++i) {
      if (t_[i].kind == TokKind::Open) {
        if (!stack.empty()) parent_[i] = stack.back();
        stack.push_back(i);
      } else if (t_[i].kind == TokKind::Close && !stack.empty()) {
        partner_[i] = stack.back();
        partner_[stack.back()] = i;
        stack.pop_back();
      }
    }
  }

  // Whether the token after a brace group starts a new statement, so that the
  // group ended one: `match x { .. } Foo { .. }` but not `Self { a } = self`.
  bool starts_statement(size_t i) const {
    if (i >= n_) return false;
    const Token& c = t_[i];
    if (c.kind == TokKind::Ident) return !c.is_ident("else") && !c.is_ident("as");
    if (c.kind == TokKind::Literal) return true;
    return c.is_punct('#') || c.is_punct('\'') || (c.is_punct(':') && c.joint);
  }

  // Groups are decided innermost first: a brace group holding a statement (`;`),
  // `=>` arms or an indented group is indented; so is the body of an item, a
  // function, a `match` or control flow, unless it is inside parentheses or
  // brackets; a macro call's braces never are. The others are indented when they
  // do not fit on the line (see step), unless inside parentheses or brackets.
  void decide_blocks() {
    block_.assign(n_, false);
    length_.assign(n_, 0);
    for (size_t i = n_; i-- > 0;) {
      if (!t_[i].is_open(Delim::Brace) || partner_[i] == kNone) continue;
      const size_t close = partner_[i];
      if (close == i + 1 || punct(i - 1, '!')) continue;
      bool block = false;
      for (size_t j = i + 1; j < close && length_[i] <= kLineWidth; ++j) length_[i] += token_text(t_[j]).size() + 1;
      for (size_t j = i + 1; j < close && !block; ++j) {
        if (open(j)) {
          block = block_[j];
          if (partner_[j] != kNone) j = partner_[j];
        } else if (punct(j, ';') || (punct(j, '=') && t_[j].joint && punct(j + 1, '>'))) {
          block = true;
        }
      }
      const bool in_block = parent_[i] == kNone || t_[parent_[i]].delim == Delim::Brace;
      block_[i] = block || (in_block && after_block_keyword(i));
    }
  }

  // Looks back from a brace group to the start of its statement for a keyword of
  // kBlockKeywords. Past a `,` only `where` counts: `impl .. where A: B, C: D {`.
  // The look is bounded, so that a long run of groups stays linear.
  bool after_block_keyword(size_t i) const {
    bool past_comma = false;
    const size_t stop = i > kLookBack ? i - kLookBack : 0;
    for (size_t k = i; k-- > stop;) {
      const Token& c = t_[k];
      if (c.kind == TokKind::Close) {
        if (partner_[k] == kNone) return false;
        if (c.delim == Delim::Brace && starts_statement(k + 1)) return false;
        k = partner_[k];
        continue;
      }
      if (c.kind == TokKind::Open || c.is_punct(';')) return false;
      if (c.is_punct('>') && k > 0 && t_[k - 1].is_punct('=') && t_[k - 1].joint) return false;
      if (c.is_punct(',')) past_comma = true;
      if (c.kind == TokKind::Ident && !c.raw) {
        if (c.is_ident("where")) return true;
        if (!past_comma && one_of(ident_name(c), kBlockKeywords)) return true;
      }
    }
    return false;
  }

  // --- printing --------------------------------------------------------------

  void newline() {
    if (!line_.empty()) {
      out_ += line_;
      out_ += '\n';
      line_.clear();
    }
  }

  void emit(const std::string& text, bool space) {
    if (line_.empty()) {
      line_.assign(static_cast<size_t>(indent_) * 4, ' ');
    } else if (space) {
      line_ += ' ';
    }
    line_ += text;
  }

  Role role_of(size_t i) {
    const Token& c = t_[i];
    Frame& f = frames_.back();
    const bool next_is_eq = c.joint && punct(i + 1, '=');
    if (prev_ != kNone && t_[prev_].kind == TokKind::Punct && t_[prev_].joint) {
      // The second character of a compound operator.
      const Role p = role_[prev_];
      if (p == Role::PathStart) return Role::PathSep;
      if (c.ch == '>' && (t_[prev_].ch == '-' || t_[prev_].ch == '=')) return Role::Arrow;
      if ((p == Role::GenericClose || p == Role::ParamsClose) && c.ch == '>' && f.angle > 0) {
        --f.angle;  // `>>` closing two levels
        if (f.angle == f.params) {
          f.params = -1;
          return Role::ParamsClose;
        }
        return Role::GenericClose;
      }
      return p == Role::GenericOpen || p == Role::GenericClose || p == Role::ParamsClose ? Role::Other : p;
    }
    switch (c.ch) {
      case ':': return c.joint && punct(i + 1, ':') ? Role::PathStart : Role::Colon;
      case '<':
        if (next_is_eq || (prev_ != kNone && (t_[prev_].kind == TokKind::Literal || close_of(prev_, Delim::Paren) ||
                                              close_of(prev_, Delim::Bracket))))
          return Role::Other;
        if (f.params < 0 && prev_ != kNone && (t_[prev_].is_ident("impl") || t_[prev_].is_ident("for"))) f.params = f.angle;
        ++f.angle;
        return Role::GenericOpen;
      case '>':
        if (f.angle > 0 && !next_is_eq) {
          --f.angle;
          if (f.angle == f.params) {
            f.params = -1;
            return Role::ParamsClose;
          }
          return Role::GenericClose;
        }
        return Role::Other;
      case '.': return c.joint && punct(i + 1, '.') ? Role::Range : Role::Dot;
      case '#': return Role::Hash;
      case '!':
        if (name(prev_) && open(i + 1)) return Role::MacroBang;
        [[fallthrough]];
      case '?':  // `?Sized`, not `x?`
      case '&':
      case '*':
      case '-':
        if (prev_ == kNone || t_[prev_].kind == TokKind::Open || keyword(prev_) ||
            (t_[prev_].kind == TokKind::Punct && role_[prev_] != Role::GenericClose &&
             role_[prev_] != Role::ParamsClose))
          return Role::Unary;
        return Role::Other;
      default: return Role::Other;
    }
  }

  bool space_before(size_t i) const {
    if (prev_ == kNone) return false;
    const Token& c = t_[i];
    const Token& p = t_[prev_];
    if (p.kind == TokKind::Punct && ((p.joint && c.kind == TokKind::Punct) || (p.ch == '\'' && c.kind == TokKind::Ident)))
      return false;
    if (c.kind == TokKind::Close) return c.delim == Delim::Brace;
    if (p.kind == TokKind::Open) return p.delim == Delim::Brace;
    if (c.kind == TokKind::Punct) {
      switch (role_[i]) {
        case Role::Dot:  // `x.0 .1`, not the float `0.1`
          return p.kind == TokKind::Literal && i + 1 < n_ && t_[i + 1].kind == TokKind::Literal;
        case Role::Colon:
        case Role::MacroBang:
        case Role::GenericClose:
        case Role::ParamsClose: return false;
        case Role::PathStart:
          if (name(prev_)) return false;
          return !(p.kind == TokKind::Punct && (role_[prev_] == Role::GenericClose || role_[prev_] == Role::GenericOpen ||
                                                role_[prev_] == Role::Unary));
        case Role::GenericOpen: return !(p.kind == TokKind::Ident || (p.kind == TokKind::Punct && role_[prev_] == Role::PathSep));
        default: break;
      }
      if (c.ch == ',' || c.ch == ';' || (c.ch == '?' && role_[i] != Role::Unary)) return false;
    }
    if (p.kind == TokKind::Punct) {
      switch (role_[prev_]) {
        case Role::PathSep:
        case Role::Unary:
        case Role::GenericOpen:
        case Role::Dot:
        case Role::Hash: return false;
        case Role::MacroBang: return c.is_open(Delim::Brace);
        default: break;
      }
    }
    if (c.kind == TokKind::Open) {
      if (c.delim == Delim::Brace) return true;
      if (name(prev_) || p.is_ident("pub") || (p.kind == TokKind::Punct && role_[prev_] == Role::GenericClose) ||
          p.kind == TokKind::Close)
        return false;
      return true;
    }
    return true;
  }

  void step(size_t i) {
    const Token& c = t_[i];
    if (invisible(i)) return;
    if (pending_newline_) {
      pending_newline_ = false;
      if (starts_statement(i)) newline();
    }
    if (c.kind == TokKind::Close) {
      const Frame f = frames_.back();
      if (frames_.size() > 1) frames_.pop_back();
      if (f.block) {
        newline();
        --indent_;
        emit(token_text(c), false);
      } else {
        emit(token_text(c), c.delim == Delim::Brace && !f.empty);
      }
      if (f.attr) {
        newline();
      } else if (c.delim == Delim::Brace && frames_.back().block) {
        pending_newline_ = true;
      }
      prev_ = i;
      return;
    }
    Frame& f = frames_.back();
    const bool block_level = f.block && !f.attr;
    if (block_level && f.angle == 0 && c.is_ident("where")) {
      newline();
      emit("where", false);
      newline();
      f.where = true;
      ++indent_;
      prev_ = i;
      return;
    }
    if (c.is_open(Delim::Brace) && f.where) {
      f.where = false;
      --indent_;
      newline();
    }
    if (c.kind == TokKind::Punct) role_[i] = role_of(i);
    emit(token_text(c), space_before(i));
    prev_ = i;
    if (c.kind == TokKind::Open) {
      const bool attr = block_level && c.delim == Delim::Bracket && i > 0 &&
                        (t_[i - 1].is_punct('#') || (t_[i - 1].is_punct('!') && i > 1 && t_[i - 2].is_punct('#')));
      const bool in_block = parent_[i] == kNone || t_[parent_[i]].delim == Delim::Brace;
      const bool block = block_[i] || (c.delim == Delim::Brace && in_block && length_[i] > 0 &&
                                       line_.size() + length_[i] + 2 > kLineWidth);
      frames_.push_back(Frame{block, attr, partner_[i] == i + 1, 0, false, -1});
      if (block) {
        ++indent_;
        newline();
      }
      return;
    }
    if (block_level && c.is_punct(';')) {
      f.angle = 0;
      newline();
    } else if (block_level && c.is_punct(',') && f.angle == 0) {
      newline();
    }
  }

  const decltype(TokenStream::toks)& t_;
  const size_t n_;
  std::vector<size_t> partner_;
  std::vector<size_t> parent_;  // the Open of the group around a token, or kNone
  std::vector<bool> block_;
  std::vector<size_t> length_;  // a brace group's contents, printed on one line (about)
  std::vector<Role> role_;
  std::vector<Frame> frames_;
  size_t prev_ = kNone;
  int indent_ = 0;
  bool pending_newline_ = false;
  std::string line_;
  std::string out_;
};

}  // namespace

std::string plain_layout(const TokenStream& piece) { return PlainLayout(piece).run(); }

#ifdef _WIN32

RustfmtResult rustfmt(const std::string&, const std::string&, std::string&) { return RustfmtResult::NotStarted; }

#else

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends close-on-exec, so that the child keeps only what it dup2's.
bool make_pipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

RustfmtResult rustfmt(const std::string& program, const std::string& code, std::string& out) {
  out.clear();
  int in[2] = {-1, -1}, from[2] = {-1, -1}, exec_status[2] = {-1, -1};
  if (!make_pipe(in)) return RustfmtResult::NotStarted;
  if (!make_pipe(from) || !make_pipe(exec_status)) {
    close_fd(in[0]);
    close_fd(in[1]);
    close_fd(from[0]);
    close_fd(from[1]);
    return RustfmtResult::NotStarted;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(in[0], 0);
    ::dup2(from[1], 1);
    if (null >= 0) ::dup2(null, 2);
    const char* argv[] = {program.c_str(), "--edition", "2021", "--emit", "stdout", nullptr};
    ::execvp(argv[0], const_cast<char* const*>(argv));
    // Tell the parent that the program never started.
    const int err = errno;
    (void)!::write(exec_status[1], &err, sizeof err);
    ::_exit(127);
  }
  close_fd(in[0]);
  close_fd(from[1]);
  close_fd(exec_status[1]);
  if (pid < 0) {
    close_fd(in[1]);
    close_fd(from[0]);
    close_fd(exec_status[0]);
    return RustfmtResult::NotStarted;
  }

  // Write the code and read the result at the same time, so that neither side
  // waits on a full pipe. A reader that goes away must not kill this process.
  void (*old_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
  ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  if (code.empty()) close_fd(in[1]);
  char buf[8192];
  while (from[0] >= 0) {
    pollfd fds[2] = {{from[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    const nfds_t count = in[1] >= 0 ? 2 : 1;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = ::write(in[1], code.data() + written, code.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == code.size()) close_fd(in[1]);
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      const ssize_t r = ::read(from[0], buf, sizeof buf);
      if (r > 0) {
        out.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close_fd(from[0]);
      }
    }
  }
  close_fd(in[1]);
  close_fd(from[0]);
  std::signal(SIGPIPE, old_handler);

  int exec_errno = 0;
  const bool not_started = ::read(exec_status[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno;
  close_fd(exec_status[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (not_started) return RustfmtResult::NotStarted;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find_first_not_of(" \t\r\n") == std::string::npos)
    return RustfmtResult::Failed;
  return RustfmtResult::Formatted;
}

#endif

}  // namespace faultry::cli
