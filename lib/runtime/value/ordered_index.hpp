// The open-addressing index over an insertion-ordered entry vector, shared by
// `StrMap` and `ScalarKeyMap`: both keep entries in first-insertion order and
// an index of entry numbers + 1 with tombstones, probed linearly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

constexpr uint32_t kIndexEmpty = 0;
constexpr uint32_t kIndexTomb = UINT32_MAX;

// Index slot holding the key, or the slot count when absent.
template <class Entry, class Key>
inline size_t indexFindSlot(const std::vector<uint32_t>& index, const std::vector<Entry>& entries,
                            const Key& key, uint64_t hash) noexcept {
  size_t mask = index.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t s = index[i];
    if (s == kIndexEmpty) return index.size();
    if (s != kIndexTomb) {
      const Entry& e = entries[s - 1];
      if (e.hash == hash && e.key == key) return i;
    }
  }
}

// A new entry may reuse a tombstone: the probe for it never stops there.
inline void indexPlace(std::vector<uint32_t>& index, uint64_t hash, uint32_t entryNo) noexcept {
  size_t mask = index.size() - 1;
  size_t i = hash & mask;
  while (index[i] != kIndexEmpty && index[i] != kIndexTomb) i = (i + 1) & mask;
  index[i] = entryNo + 1;
}

// Turns the slot naming entry `pos` into a tombstone, so later probes go on.
inline void indexUnplace(std::vector<uint32_t>& index, uint64_t hash, size_t pos) noexcept {
  size_t mask = index.size() - 1;
  size_t i = hash & mask;
  while (index[i] != pos + 1) i = (i + 1) & mask;
  index[i] = kIndexTomb;
}

// Squeezes dead entries out (keeping the live ones' order) and rebuilds the
// index at `slots`, a power of two.
template <class Entry>
inline void indexRebuild(std::vector<uint32_t>& index, std::vector<Entry>& entries, size_t live,
                         size_t slots) {
  if (entries.size() != live) {
    size_t out = 0;
    for (size_t n = 0; n < entries.size(); ++n) {
      if (!entries[n].live) continue;
      if (out != n) entries[out] = std::move(entries[n]);
      ++out;
    }
    entries.resize(out);
  }
  index.assign(slots, kIndexEmpty);
  size_t mask = slots - 1;
  for (size_t n = 0; n < entries.size(); ++n) {
    size_t i = entries[n].hash & mask;
    while (index[i] != kIndexEmpty) i = (i + 1) & mask;
    index[i] = uint32_t(n + 1);
  }
}

// Room for one more entry. Occupied index slots (live entries and tombstones)
// never outnumber the entries, dead ones included; keep those under 3/4 of
// the index.
template <class Entry>
inline void indexReserveOne(std::vector<uint32_t>& index, std::vector<Entry>& entries,
                            size_t live) {
  size_t used = entries.size() + 1;
  if (used * 4 <= index.size() * 3) return;
  if (entries.size() >= size_t(UINT32_MAX) - 1)
    throw std::overflow_error("ombrix: array too large");
  size_t slots = index.size();
  while ((live + 1) * 2 > slots) slots <<= 1;
  indexRebuild(index, entries, live, slots);
}

}  // namespace ombrix
