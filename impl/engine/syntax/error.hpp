// Errors are values: a message with a start and an end span. Every operation that
// can fail returns a Result or a Status and passes the first error up unchanged.
#pragma once

#include "syntax/tokens.hpp"

namespace faultry {

struct Error {
  String message;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

inline Error error_at(SpanId span, String message) { return Error{move(message), span, span}; }
inline Error error_between(SpanId start, SpanId end, String message) {
  return Error{move(message), start, end};
}
// An error spanning a piece of syntax from its first token to its last.
inline Error error_spanning(const TokenBuffer& buf, TokRange r, String message) {
  return Error{move(message), buf.first_span(r), buf.last_span(r)};
}

namespace error_detail {
// What error() reads on success: no caller should, but it stays defined.
inline const Error& no_error() {
  static const Error none;
  return none;
}
}  // namespace error_detail

// A failed Status or Result on its way up: only the pointer to its error, which
// the Status or Result it becomes owns again. What FY_TRY returns, so that passing
// an error up takes one pointer of stack, not a copy of the message.
struct [[nodiscard]] Failure {
  Error* error;
};
// The failure of `e`, for a function that returns a Status or a Result: at -O0
// returning it takes one pointer of the caller's stack, an Error three.
inline Failure failure(Error e) { return Failure{new Error(move(e))}; }

// Success, or the first error. The error lives behind a pointer, made only on
// failure: a successful Status builds and frees no message.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : error_(new Error(move(e))) {}  // NOLINT: implicit on purpose
  Status(Failure f) : error_(f.error) {}           // NOLINT: implicit on purpose
  Status(const Status& o) : error_(o.error_ ? new Error(*o.error_) : nullptr) {}
  Status(Status&& o) noexcept : error_(o.error_) { o.error_ = nullptr; }
  Status& operator=(const Status& o) {
    if (this != &o) {
      Error* copy = o.error_ ? new Error(*o.error_) : nullptr;
      delete error_;
      error_ = copy;
    }
    return *this;
  }
  Status& operator=(Status&& o) noexcept {
    if (this != &o) {
      delete error_;
      error_ = o.error_;
      o.error_ = nullptr;
    }
    return *this;
  }
  ~Status() {
    if (error_ != nullptr) delete error_;
  }
  bool ok() const { return error_ == nullptr; }
  const Error& error() const { return error_ ? *error_ : error_detail::no_error(); }
  Error take_error() { return error_ ? move(*error_) : Error(); }
  // The error handed on (ok() must be false); this Status is ok() afterwards.
  Failure fail() {
    Failure f{error_};
    error_ = nullptr;
    return f;
  }

 private:
  template <class T>
  friend class Result;
  Error* error_ = nullptr;
};

// A value, or the first error (a Status, so behind a pointer too).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(move(value)) {}  // NOLINT
  Result(Error e) : status_(move(e)) {}     // NOLINT
  Result(Status s) : status_(move(s)) {}    // NOLINT: only from a failed Status
  Result(Failure f) : status_(f) {}         // NOLINT
  bool ok() const { return status_.ok(); }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T take() { return move(value_); }
  const Error& error() const { return status_.error(); }
  Error take_error() { return status_.take_error(); }
  Failure fail() { return status_.fail(); }
  // The error moves out; this Result stays failed.
  operator Status() { return status_.ok() ? Status() : Status(move(*status_.error_)); }  // NOLINT

 private:
  T value_{};
  Status status_;
};

}  // namespace faultry

// Returns the error of a failed Status or Result from the enclosing function.
#define FY_TRY(expr)                                  \
  do {                                                \
    auto fy_try_result_ = (expr);                     \
    if (!fy_try_result_.ok()) return fy_try_result_.fail(); \
  } while (0)

// `FY_ASSIGN(auto x, f());` binds the value of a successful Result or returns its error.
#define FY_CAT_(a, b) a##b
#define FY_CAT(a, b) FY_CAT_(a, b)
#define FY_ASSIGN(decl, expr) FY_ASSIGN_(FY_CAT(fy_assign_, __LINE__), decl, expr)
#define FY_ASSIGN_(tmp, decl, expr)            \
  auto tmp = (expr);                           \
  if (!tmp.ok()) return tmp.fail();            \
  decl = tmp.take()
