// The engine's arrays, in place of std::vector. PodVector, of plain values
// (trivially copyable ones), is what the engine keeps its tokens, indices and
// bytes in: growing is one realloc and copying is one memcpy, so it costs at -O0
// (the way the engine ships) about what it costs optimised, and each element
// type adds a few small inline functions where a std::vector instantiation adds
// dozens. Vector, of values with constructors (fields, variants, token streams),
// moves its elements one by one when it grows. Both take their blocks from the
// call heap while a call runs (call_heap.hpp).
#pragma once

#include <stddef.h>  // size_t
#include <stdint.h>  // the 32-bit size and capacity
#include <string.h>  // memcpy

#include <new>  // placement new (Vector)

// Inlined even at -O0, the way the engine ships: for the accessors that every
// token passes through, where a call costs more than the work it does. Each use
// is also code that every user's clean build compiles at -O0, where an inlined
// body is not simplified and often outgrows the call: the cursor's tests, the
// tokens' and texts' accessors, `"..."_t`, `move`, the template splices, the
// results' `ok()` and the byte-run tests went back to plain functions (object
// code 300 KB -> 182 KB, the one-unit compile 2.24 G -> 1.76 G instructions,
// for 11.4 M more instructions of run per 1,000 types, 142.5 M -> 153.9 M;
// callgrind, clang++ -O0). What is left forced earns it: the vectors' accessors
// un-forced would save 7 KB of code for 9.8 M more run; the stack guard's must
// be inlined to read the caller's frame.
#if defined(__GNUC__) || defined(__clang__)
#define FY_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define FY_INLINE __forceinline
#else
#define FY_INLINE inline
#endif

namespace faultry {

namespace pod_detail {

// The arrays' allocator, in call_heap.cpp: blocks from the thread's call heap
// while a call runs, else from malloc.
//
// The block `data` regrown to at least `need` elements of `elem` bytes (`cap` is
// updated); the contents are kept. Running out of memory throws std::bad_alloc,
// like operator new (or aborts in a build without exceptions).
void* grow(void* data, size_t elem, uint32_t& cap, size_t need);
// Gives back the block `data` of `bytes` bytes (its capacity).
void release(void* data, size_t bytes);
// What running out of memory does (see grow).
[[noreturn]] void out_of_memory();

}  // namespace pod_detail

template <class T>
class PodVector {
  static_assert(__is_trivially_copyable(T), "PodVector holds plain values");

 public:
  PodVector() = default;
  PodVector(const PodVector& other) { append(other.data_, other.size_); }
  PodVector(PodVector&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  PodVector& operator=(const PodVector& other) {
    if (this != &other) {
      size_ = 0;
      append(other.data_, other.size_);
    }
    return *this;
  }
  PodVector& operator=(PodVector&& other) noexcept {
    if (this != &other) {
      if (data_ != nullptr) pod_detail::release(data_, size_t{cap_} * sizeof(T));
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
    }
    return *this;
  }
  // Most arrays that go never had a block: no call for those.
  ~PodVector() {
    if (data_ != nullptr) pod_detail::release(data_, size_t{cap_} * sizeof(T));
  }

  FY_INLINE size_t size() const { return size_; }
  FY_INLINE bool empty() const { return size_ == 0; }
  FY_INLINE T* data() { return data_; }
  FY_INLINE const T* data() const { return data_; }
  FY_INLINE T* begin() { return data_; }
  FY_INLINE T* end() { return data_ + size_; }
  FY_INLINE const T* begin() const { return data_; }
  FY_INLINE const T* end() const { return data_ + size_; }
  FY_INLINE T& operator[](size_t i) { return data_[i]; }
  FY_INLINE const T& operator[](size_t i) const { return data_[i]; }
  FY_INLINE T& back() { return data_[size_ - 1]; }
  FY_INLINE const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n > cap_) data_ = static_cast<T*>(pod_detail::grow(data_, sizeof(T), cap_, n));
  }
  FY_INLINE void push_back(const T& value) {
    if (size_ == cap_) return push_back_grown(value);
    data_[size_++] = value;
  }
  FY_INLINE void pop_back() { --size_; }
  // Appends n values; `first` may point into this array.
  void append(const T* first, size_t n) {
    if (n == 0) return;
    if (size_ + n > cap_) {
      const uintptr_t offset = reinterpret_cast<uintptr_t>(first) - reinterpret_cast<uintptr_t>(data_);
      const bool inside = data_ != nullptr && offset < size_t{size_} * sizeof(T);
      reserve(size_ + n);
      if (inside) first = reinterpret_cast<const T*>(reinterpret_cast<const char*>(data_) + offset);
    }
    memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
    size_ += static_cast<uint32_t>(n);
  }
  void insert(size_t at, const T& value) {
    const T copy = value;
    push_back(copy);
    memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - 1 - at) * sizeof(T));
    data_[at] = copy;
  }
  void erase(size_t at) {
    memmove(static_cast<void*>(data_ + at), data_ + at + 1, (size_ - 1 - at) * sizeof(T));
    --size_;
  }
  // Shrinks to n, or grows to n with copies of `fill`.
  void resize(size_t n, const T& fill = T()) {
    reserve(n);
    for (size_t i = size_; i < n; ++i) data_[i] = fill;
    size_ = static_cast<uint32_t>(n);
  }
  // Grows to n without writing the new values: for a caller that writes each.
  void resize_unfilled(size_t n) {
    reserve(n);
    size_ = static_cast<uint32_t>(n);
  }
  // Shrinks to n (no more than size()).
  FY_INLINE void truncate(size_t n) { size_ = static_cast<uint32_t>(n); }
  FY_INLINE void clear() { size_ = 0; }

 private:
  void push_back_grown(const T& value) {
    const T copy = value;  // `value` may live in the block that moves
    reserve(size_ + size_t{1});
    data_[size_++] = copy;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// A read-only list of plain values that live elsewhere (in an arena): what a
// syntax node holds its sub-lists in.
template <class T>
struct View {
  const T* first = nullptr;
  uint32_t count = 0;

  FY_INLINE size_t size() const { return count; }
  FY_INLINE bool empty() const { return count == 0; }
  FY_INLINE const T* begin() const { return first; }
  FY_INLINE const T* end() const { return first + count; }
  FY_INLINE const T& operator[](size_t i) const { return first[i]; }
  FY_INLINE const T& back() const { return first[count - 1]; }
};

// A growable array of values that have constructors and destructors: the
// model's fields and variants, lists of token streams and strings. Growing
// moves each element into the new block and destroys the old one. Its block,
// accessors and moves are PodVector's written again: a base class holding them
// for both costs 39 M instructions more to compile the engine and 4.1 M more
// run per 1,000 types (callgrind, clang++ -O0).
template <class T>
class Vector {
 public:
  Vector() = default;
  Vector(const Vector& other) { copy_from(other); }
  Vector(Vector&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  Vector& operator=(const Vector& other) {
    if (this != &other) {
      clear();
      copy_from(other);
    }
    return *this;
  }
  Vector& operator=(Vector&& other) noexcept {
    if (this != &other) {
      free_all();
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
    }
    return *this;
  }
  ~Vector() { free_all(); }

  FY_INLINE size_t size() const { return size_; }
  FY_INLINE bool empty() const { return size_ == 0; }
  FY_INLINE T* data() { return data_; }
  FY_INLINE const T* data() const { return data_; }
  FY_INLINE T* begin() { return data_; }
  FY_INLINE T* end() { return data_ + size_; }
  FY_INLINE const T* begin() const { return data_; }
  FY_INLINE const T* end() const { return data_ + size_; }
  FY_INLINE T& operator[](size_t i) { return data_[i]; }
  FY_INLINE const T& operator[](size_t i) const { return data_[i]; }
  FY_INLINE T& back() { return data_[size_ - 1]; }
  FY_INLINE const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n <= cap_) return;
    uint32_t cap = cap_;
    T* fresh = static_cast<T*>(pod_detail::grow(nullptr, sizeof(T), cap, n));
    for (uint32_t i = 0; i < size_; ++i) {
      new (fresh + i) T(static_cast<T&&>(data_[i]));
      data_[i].~T();
    }
    if (data_ != nullptr) pod_detail::release(data_, size_t{cap_} * sizeof(T));
    data_ = fresh;
    cap_ = cap;
  }
  // A default value at the end.
  T& emplace_back() {
    if (size_ == cap_) reserve(size_ + size_t{1});
    return *new (data_ + size_++) T();
  }
  void push_back(const T& value) {
    if (size_ == cap_) {
      T copy(value);  // `value` may live in the block that moves
      reserve(size_ + size_t{1});
      new (data_ + size_++) T(static_cast<T&&>(copy));
      return;
    }
    new (data_ + size_++) T(value);
  }
  void push_back(T&& value) {
    if (size_ == cap_) {
      T moved(static_cast<T&&>(value));
      reserve(size_ + size_t{1});
      new (data_ + size_++) T(static_cast<T&&>(moved));
      return;
    }
    new (data_ + size_++) T(static_cast<T&&>(value));
  }
  void pop_back() { data_[--size_].~T(); }
  void clear() {
    while (size_ > 0) data_[--size_].~T();
  }

 private:
  void copy_from(const Vector& other) {
    reserve(other.size_);
    for (uint32_t i = 0; i < other.size_; ++i) new (data_ + size_++) T(other.data_[i]);
  }
  void free_all() {
    clear();
    if (data_ != nullptr) pod_detail::release(data_, size_t{cap_} * sizeof(T));
    data_ = nullptr;
    cap_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace faultry
