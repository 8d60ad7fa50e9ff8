/*
 * Keeps distinct names back to back in one string and finds them by comparing each in turn while
 * they are few, then through an open-addressed hash table. The first insert made with eight names
 * held builds that table, and from then on lookups probe it. Names are only appended, so a
 * position stays valid.
 */
#include "syntax/names.hpp"

#include <string.h>

namespace faultry {

namespace names_detail {

uint64_t hash(Str s) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace names_detail

uint32_t NameSet::slot_of(Str name) const {
  // Needs a non-empty table with a power-of-two size, so the mask acts as a modulo. At least half
  // the slots stay free, which ends the probe.
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(names_detail::hash(name)) & mask;
  while (slots_[i] != 0 && (*this)[slots_[i] - 1] != name) i = (i + 1) & mask;
  return static_cast<uint32_t>(i);
}

uint32_t NameSet::scan(Str name) const {
  const char* const chars = chars_.data();
  const uint32_t* const ends = ends_.data();
  const size_t n = ends_.size();
  const size_t len = name.size();
  uint32_t begin = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t end = ends[i];
    if (end - begin == len && (len == 0 || memcmp(chars + begin, name.data(), len) == 0)) {
      return static_cast<uint32_t>(i);
    }
    begin = end;
  }
  return kAbsent;
}

uint32_t NameSet::find(Str name) const {
  if (slots_.empty()) return scan(name);
  uint32_t s = slots_[slot_of(name)];
  return s == 0 ? kAbsent : s - 1;
}

bool NameSet::insert(Str name, uint32_t* position) {
  if (slots_.empty() && ends_.size() < kScanned) {
    const uint32_t found = scan(name);
    if (found != kAbsent) {
      if (position) *position = found;
      return false;
    }
    chars_.append(name.data(), name.size());
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    if (position) *position = static_cast<uint32_t>(ends_.size() - 1);
    return true;
  }
  // Growing comes before probing, as rehashing would make the slot stale.
  if ((ends_.size() + 1) * 2 > slots_.size()) grow();
  uint32_t slot = slot_of(name);
  if (slots_[slot] != 0) {
    if (position) *position = slots_[slot] - 1;
    return false;
  }
  chars_.append(name.data(), name.size());
  ends_.push_back(static_cast<uint32_t>(chars_.size()));
  slots_[slot] = static_cast<uint32_t>(ends_.size());
  if (position) *position = slots_[slot] - 1;
  return true;
}

void NameSet::grow() {
  // From eight scanned names, 9 * 2 = 18 exceeds 16, so the first table gets 32 slots.
  size_t n = slots_.empty() ? 16 : slots_.size() * 2;
  while ((ends_.size() + 1) * 2 > n) n *= 2;
  // Emptied first so that resize zeroes the old slots too.
  slots_.clear();
  slots_.resize(n, 0);
  for (uint32_t i = 0; i < size(); ++i) slots_[slot_of((*this)[i])] = i + 1;
}

}  // namespace faultry
