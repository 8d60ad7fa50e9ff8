// Errors are values: a message with a start and an end span. Every operation that
// can fail returns a Result or a Status and passes the first error up unchanged.
#pragma once

#include <string>   // messages
#include <utility>  // std::move

#include "syntax/tokens.hpp"

namespace faultry {

struct Error {
  std::string message;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

inline Error error_at(SpanId span, std::string message) { return Error{std::move(message), span, span}; }
inline Error error_between(SpanId start, SpanId end, std::string message) {
  return Error{std::move(message), start, end};
}
// An error spanning a piece of syntax from its first token to its last.
inline Error error_spanning(const TokenBuffer& buf, TokRange r, std::string message) {
  return Error{std::move(message), buf.first_span(r), buf.last_span(r)};
}

// Success, or the first error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : ok_(false), error_(std::move(e)) {}  // NOLINT: implicit on purpose
  bool ok() const { return ok_; }
  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }

 private:
  bool ok_ = true;
  Error error_;
};

// A value, or the first error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}                   // NOLINT
  Result(Error e) : ok_(false), error_(std::move(e)) {}            // NOLINT
  Result(Status s) : ok_(s.ok()), error_(s.take_error()) {}        // NOLINT: only from a failed Status
  bool ok() const { return ok_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T take() { return std::move(value_); }
  const Error& error() const { return error_; }
  Error take_error() { return std::move(error_); }
  operator Status() { return ok_ ? Status() : Status(std::move(error_)); }  // NOLINT

 private:
  bool ok_ = true;
  T value_{};
  Error error_;
};

}  // namespace faultry

// Returns the error of a failed Status or Result from the enclosing function.
#define FY_TRY(expr)                                  \
  do {                                                \
    auto fy_try_result_ = (expr);                     \
    if (!fy_try_result_.ok()) return fy_try_result_.take_error(); \
  } while (0)

// `FY_ASSIGN(auto x, f());` binds the value of a successful Result or returns its error.
#define FY_CAT_(a, b) a##b
#define FY_CAT(a, b) FY_CAT_(a, b)
#define FY_ASSIGN(decl, expr) FY_ASSIGN_(FY_CAT(fy_assign_, __LINE__), decl, expr)
#define FY_ASSIGN_(tmp, decl, expr)            \
  auto tmp = (expr);                           \
  if (!tmp.ok()) return tmp.take_error();      \
  decl = tmp.take()
