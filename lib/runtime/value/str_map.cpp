// Probing, insertion, deletion and rehashing of the insertion-ordered map.
#include "runtime/value/str_map.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ombrix {

namespace {

// Copying through memcpy lets p have any alignment.
inline uint64_t load64(const char* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

size_t roundUpPow2(size_t n) noexcept {
  // The result is at least 8: 0 gives 8 and 33 gives 64.
  size_t p = 8;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

namespace strhash {
uint64_t hashLong(const char* p, size_t n) noexcept {
  uint64_t seed = kP0 ^ n;
  size_t i = n;
  const char* q = p;
  // The loop leaves 1 to 16 bytes, and the two loads after it take the key's last 16, overlapping
  // what is already mixed in: for n = 40 the blocks cover bytes 0 to 31 and the tail 24 to 39. A
  // key under 16 bytes would be read from before its start.
  while (i > 16) {
    seed = mix(load64(q) ^ kP1, load64(q + 8) ^ seed);
    q += 16;
    i -= 16;
  }
  uint64_t a = load64(p + n - 16);
  uint64_t b = load64(p + n - 8);
  return mix(kP1 ^ n, mix(a ^ kP1, b ^ seed ^ kP2));
}
}  // namespace strhash

StrMap::StrMap(size_t initialSlots) : index_(roundUpPow2(initialSlots), kEmpty) {}

size_t StrMap::findSlot(std::string_view key, uint64_t hash) const noexcept {
  return indexFindSlot(index_, entries_, key, hash);
}

AwkValue* StrMap::find(std::string_view key, uint64_t hash) noexcept {
  size_t slot = findSlot(key, hash);
  // The index stores entry number + 1, hence the - 1. The pointer goes into the entry vector, so a
  // later insertion may leave it dangling.
  return slot == index_.size() ? nullptr : &entries_[index_[slot] - 1].val;
}

void StrMap::placeInIndex(uint64_t hash, uint32_t entryNo) noexcept {
  indexPlace(index_, hash, entryNo);
}

void StrMap::compact() { rebuild(index_.size()); }

void StrMap::rebuild(size_t slots) { indexRebuild(index_, entries_, live_, slots); }

void StrMap::reserveOne() { indexReserveOne(index_, entries_, live_); }

AwkValue& StrMap::appendEntry(std::string_view key, const Str* owned, uint64_t hash, AwkValue&& v) {
  // Making room may rehash and renumber the entries, so the new entry's number is taken only after
  // this and the push.
  reserveOne();
  entries_.push_back(Entry{owned ? *owned : Str(key), std::move(v), hash, true});
  placeInIndex(hash, uint32_t(entries_.size() - 1));
  ++live_;
  return entries_.back().val;
}

AwkValue& StrMap::insertNew(std::string_view key, const Str* owned, uint64_t hash,
                            const AwkValue& fresh) {
  return appendEntry(key, owned, hash, AwkValue(fresh));
}

AwkValue& StrMap::insertUninit(const Str& key, uint64_t hash) {
  return appendEntry(key.view(), &key, hash, newAwkValueUninit());
}

void StrMap::assign(std::string_view key, const Str* owned, AwkValue&& v) {
  uint64_t h = hashStrBytes(key);
  size_t slot = findSlot(key, h);
  if (slot != index_.size()) {
    entries_[index_[slot] - 1].val = std::move(v);
    return;
  }
  appendEntry(key, owned, h, std::move(v));
}

void StrMap::eraseAt(size_t pos) noexcept {
  Entry& e = entries_[pos];
  if (!e.live) return;
  indexUnplace(index_, e.hash, pos);
  // The dead entry stays in the vector, so no other position shifts and a walk can continue past
  // it.
  e.live = false;
  // Release the payload now: a deleted element must not keep boxes alive.
  e.key.clear();
  e.val = AwkValue();
  --live_;
}

bool StrMap::erase(std::string_view key) noexcept {
  size_t slot = findSlot(key, hashStrBytes(key));
  if (slot == index_.size()) return false;
  eraseAt(index_[slot] - 1);
  return true;
}

void StrMap::clear() noexcept {
  // Dead entries count here, so a map emptied by erase still gets its index wiped.
  if (entries_.empty()) return;
  entries_.clear();
  std::fill(index_.begin(), index_.end(), kEmpty);
  live_ = 0;
}

}  // namespace ombrix
