// A set of names that remembers insertion order, with constant-time lookup. The
// engine's only hash container: the standard ones cost every user measurable
// compile time for a handful of uses.
#pragma once

#include <stdint.h>

#include "syntax/text.hpp"

namespace faultry {

class NameSet {
 public:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  // The position of `name` in insertion order, or kAbsent.
  uint32_t find(Str name) const;
  bool contains(Str name) const { return find(name) != kAbsent; }
  // Adds `name` unless present; true when it was added. `*position` (if given)
  // receives its position either way.
  bool insert(Str name, uint32_t* position = nullptr);

  uint32_t size() const { return static_cast<uint32_t>(ends_.size()); }
  Str operator[](uint32_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return Str(chars_.data() + begin, ends_[i] - begin);
  }

 private:
  // The few names of most sets are compared one by one, with no table: the
  // table is made when the set outgrows kScanned names.
  static constexpr size_t kScanned = 8;
  uint32_t scan(Str name) const;     // find() without the table
  uint32_t slot_of(Str name) const;  // the slot holding `name` or the free one
  void grow();

  String chars_;            // the names one after the other
  PodVector<uint32_t> ends_;     // where each name ends in chars_
  PodVector<uint32_t> slots_;    // position + 1, or 0 for a free slot
};

}  // namespace faultry
