// The collection object behind lists, sets, queues, deques and dictionaries:
// one reference-counted box whose kind selects its store, the boxed and native
// element records, the insertion-ordered map and the ring deque they live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/collections/coll_kind.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

enum CollectionValKind : uint8_t {
  cvkScalar = 0,
  cvkCollection = 1,
};

enum NativeMapValueKind : uint8_t {
  nmvkNone = 0,
  nmvkInt = 1,
  nmvkFloat = 2,
  nmvkString = 3,
};

struct DorrikinCollection;

// One boxed element: a scalar (any non-collection value) or a nested
// collection held by reference.
struct CollectionVal {
  CollectionValKind kind = cvkScalar;
  AwkValue scalarVal;               // meaningful for cvkScalar
  Ref<DorrikinCollection> collVal;  // meaningful for cvkCollection

  static CollectionVal ofScalar(AwkValue v) {
    CollectionVal cv;
    cv.scalarVal = std::move(v);
    return cv;
  }
  static CollectionVal ofCollection(Ref<DorrikinCollection> c) {
    CollectionVal cv;
    cv.kind = cvkCollection;
    cv.collVal = std::move(c);
    return cv;
  }
};

// One natively stored element or dictionary value.
struct NativeMapValue {
  NativeMapValueKind kind = nmvkNone;
  union {
    int64_t intValue = 0;
    double floatValue;
  };
  Str stringValue;

  NativeMapValue() noexcept {}
  static NativeMapValue ofInt(int64_t n) noexcept {
    NativeMapValue s;
    s.kind = nmvkInt;
    s.intValue = n;
    return s;
  }
  static NativeMapValue ofFloat(double x) noexcept {
    NativeMapValue s;
    s.kind = nmvkFloat;
    s.floatValue = x;
    return s;
  }
  static NativeMapValue ofString(Str t) noexcept {
    NativeMapValue s;
    s.kind = nmvkString;
    s.stringValue = std::move(t);
    return s;
  }
};

// Same kind and same stored value; two empty slots are never equal.
inline bool nativeSlotsEqual(const NativeMapValue& a, const NativeMapValue& b) noexcept {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case nmvkInt:
      return a.intValue == b.intValue;
    case nmvkFloat:
      return a.floatValue == b.floatValue;
    case nmvkString:
      return a.stringValue == b.stringValue;
    default:
      return false;
  }
}

inline size_t orderedMapHash(std::string_view s) noexcept {
  return std::hash<std::string_view>{}(s);
}
inline size_t orderedMapHash(int64_t n) noexcept {
  uint64_t x = uint64_t(n) * 0x9E3779B97F4A7C15ull;
  return size_t(x ^ (x >> 29));
}

// Insertion-ordered map: dense entries in insertion order, an open-addressing
// index over them, deleted entries left as tombstones until compaction. Storing
// under a present key replaces the value and keeps the key's position.
template <class K, class V>
class OrderedMap {
 public:
  struct Entry {
    K key{};
    V value{};
    bool live = false;
  };

  class Iterator {
   public:
    Iterator(Entry* p, Entry* end) : p_(p), end_(end) { skip(); }
    Entry& operator*() const { return *p_; }
    Entry* operator->() const { return p_; }
    Iterator& operator++() {
      ++p_;
      skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return p_ != o.p_; }
    bool operator==(const Iterator& o) const { return p_ == o.p_; }

   private:
    void skip() {
      while (p_ != end_ && !p_->live) ++p_;
    }
    Entry* p_;
    Entry* end_;
  };
  class ConstIterator {
   public:
    ConstIterator(const Entry* p, const Entry* end) : p_(p), end_(end) { skip(); }
    const Entry& operator*() const { return *p_; }
    const Entry* operator->() const { return p_; }
    ConstIterator& operator++() {
      ++p_;
      skip();
      return *this;
    }
    bool operator!=(const ConstIterator& o) const { return p_ != o.p_; }
    bool operator==(const ConstIterator& o) const { return p_ == o.p_; }

   private:
    void skip() {
      while (p_ != end_ && !p_->live) ++p_;
    }
    const Entry* p_;
    const Entry* end_;
  };

  size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  Iterator begin() { return {entries_.data(), entries_.data() + entries_.size()}; }
  Iterator end() { return {entries_.data() + entries_.size(), entries_.data() + entries_.size()}; }
  ConstIterator begin() const { return {entries_.data(), entries_.data() + entries_.size()}; }
  ConstIterator end() const {
    return {entries_.data() + entries_.size(), entries_.data() + entries_.size()};
  }

  void clear() noexcept {
    entries_.clear();
    index_.clear();
    live_ = 0;
  }
  void reserve(size_t n) {
    entries_.reserve(n);
    size_t want = 8;
    while (want < 2 * n) want *= 2;
    if (want > index_.size()) rebuildIndex(want);
  }

  template <class Q>
  V* find(const Q& key) noexcept {
    int64_t e = findEntry(key);
    return e < 0 ? nullptr : &entries_[size_t(e)].value;
  }
  template <class Q>
  const V* find(const Q& key) const noexcept {
    int64_t e = findEntry(key);
    return e < 0 ? nullptr : &entries_[size_t(e)].value;
  }
  template <class Q>
  bool contains(const Q& key) const noexcept {
    return findEntry(key) >= 0;
  }

  // Stores the value under the key; a present key keeps its position.
  V& put(K key, V value) {
    V& slot = slotFor(std::move(key));
    slot = std::move(value);
    return slot;
  }
  // The value under the key, appended default-made when absent.
  V& slotFor(K key) {
    if ((entries_.size() + 1) * 2 > index_.size()) grow();
    size_t mask = index_.size() - 1;
    size_t i = orderedMapHash(key) & mask;
    size_t tomb = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      uint32_t s = index_[i];
      if (s == 0) break;
      Entry& en = entries_[s - 1];
      if (!en.live) {
        if (tomb == SIZE_MAX) tomb = i;
        continue;
      }
      if (en.key == key) return en.value;
    }
    if (tomb != SIZE_MAX) i = tomb;
    entries_.push_back(Entry{std::move(key), V{}, true});
    index_[i] = uint32_t(entries_.size());
    ++live_;
    return entries_.back().value;
  }
  template <class Q>
  bool erase(const Q& key) {
    int64_t e = findEntry(key);
    if (e < 0) return false;
    Entry& en = entries_[size_t(e)];
    en.live = false;
    en.key = K{};
    en.value = V{};
    --live_;
    return true;
  }

 private:
  template <class Q>
  int64_t findEntry(const Q& key) const noexcept {
    if (live_ == 0) return -1;
    size_t mask = index_.size() - 1;
    for (size_t i = orderedMapHash(key) & mask;; i = (i + 1) & mask) {
      uint32_t s = index_[i];
      if (s == 0) return -1;
      const Entry& en = entries_[s - 1];
      if (en.live && en.key == key) return int64_t(s - 1);
    }
  }
  void grow() {
    // Compact away tombstones when they outnumber the live entries, else
    // double the index.
    if (entries_.size() - live_ > live_) {
      size_t w = 0;
      for (size_t r = 0; r < entries_.size(); ++r)
        if (entries_[r].live) {
          if (w != r) entries_[w] = std::move(entries_[r]);
          ++w;
        }
      entries_.resize(w);
    }
    size_t want = index_.empty() ? 8 : index_.size();
    while ((entries_.size() + 1) * 2 > want) want *= 2;
    rebuildIndex(want);
  }
  void rebuildIndex(size_t cap) {
    index_.assign(cap, 0);
    size_t mask = cap - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
      if (!entries_[e].live) continue;
      size_t i = orderedMapHash(entries_[e].key) & mask;
      while (index_[i] != 0) i = (i + 1) & mask;
      index_[i] = uint32_t(e + 1);
    }
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> index_;  // 0 empty, else entry position + 1
  size_t live_ = 0;
};

// Double-ended queue of elements on a ring: head and tail are unsigned 64-bit
// counters, the length is tail minus head.
class CollDeque {
 public:
  uint64_t head() const noexcept { return head_; }
  uint64_t tail() const noexcept { return tail_; }
  size_t size() const noexcept { return size_t(tail_ - head_); }
  bool empty() const noexcept { return tail_ == head_; }
  CollectionVal& operator[](size_t i) noexcept { return buf_[(head_ + i) & (buf_.size() - 1)]; }
  const CollectionVal& operator[](size_t i) const noexcept {
    return buf_[(head_ + i) & (buf_.size() - 1)];
  }
  CollectionVal& front() noexcept { return (*this)[0]; }
  CollectionVal& back() noexcept { return (*this)[size() - 1]; }
  void pushBack(CollectionVal v) {
    if (size() == buf_.size()) regrow();
    buf_[tail_ & (buf_.size() - 1)] = std::move(v);
    ++tail_;
  }
  void pushFront(CollectionVal v) {
    if (size() == buf_.size()) regrow();
    --head_;
    buf_[head_ & (buf_.size() - 1)] = std::move(v);
  }
  // Callers test for emptiness first.
  CollectionVal popFront() {
    CollectionVal v = std::move(front());
    front() = CollectionVal();
    ++head_;
    return v;
  }
  CollectionVal popBack() {
    CollectionVal v = std::move(back());
    back() = CollectionVal();
    --tail_;
    return v;
  }
  // Removes the element i places from the front; callers check the bound.
  void eraseAt(size_t i) {
    size_t n = size();
    for (size_t k = i; k + 1 < n; ++k) (*this)[k] = std::move((*this)[k + 1]);
    back() = CollectionVal();
    --tail_;
  }
  void clear() {
    buf_.clear();
    head_ = tail_ = 0;
  }

 private:
  void regrow() {
    size_t n = size();
    std::vector<CollectionVal> nb(buf_.empty() ? 8 : buf_.size() * 2);
    size_t mask = nb.size() - 1;
    for (size_t i = 0; i < n; ++i) nb[(head_ + i) & mask] = std::move((*this)[i]);
    buf_.swap(nb);
  }
  std::vector<CollectionVal> buf_;  // power-of-two size
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
};

struct ListStore {
  std::vector<CollectionVal> listData;
  NativeMapValueKind listNativeValueKind = nmvkNone;
  std::vector<int64_t> listIntData;
  std::vector<double> listFloatData;
  std::vector<NativeMapValue> listNativeData;
  bool listDataDirty = false;
};

struct SetStore {
  std::vector<CollectionVal> setData;
  NativeMapValueKind setNativeValueKind = nmvkNone;
  std::vector<NativeMapValue> setNativeData;
  bool setDataDirty = false;
};

struct DequeStore {
  CollDeque dequeData;
};

using DictBoxedMap = OrderedMap<Str, CollectionVal>;
using DictIntNativeMap = OrderedMap<int64_t, NativeMapValue>;
using DictStrNativeMap = OrderedMap<Str, NativeMapValue>;

struct DictStore {
  DictBoxedMap dictData;
  bool dictDataDirty = false;
  bool dictNativeKeyInt = false;
  NativeMapValueKind dictNativeValueKind = nmvkNone;
  DictIntNativeMap dictIntNativeData;
  DictStrNativeMap dictStrNativeData;
};

// Ends the process: a read of another kind's store or a box of the wrong type
// is a defect of the caller, never a program error.
[[noreturn]] void collectionDefect(const char* what) noexcept;

// The collection: the common header and, in the same allocation, the store of
// its kind. The kind never changes; the store accessors check it.
struct DorrikinCollection : RtObject {
  DorrikinCollection(CollectionKind k, void (*d)(RtObject*));
  ~DorrikinCollection();

  Str elemType;
  Str keyType;
  Str elemMode;
  bool frozen = false;
  Ref<RtObject> cowBuffer;  // a ValueCowBuffer; nil for a reference collection
  bool cowShared = false;
  bool cowBound = false;
  bool cowAliased = false;
  // Held by a second parent as this same object: a write must make a new
  // object, the storage of this one being seen by every parent.
  bool cowRetained = false;
  bool jsonPure = false;
  CollectionKind kind;

  ListStore& list() noexcept { return kind == ckList ? u_.list : bad<ListStore>(); }
  const ListStore& list() const noexcept { return kind == ckList ? u_.list : bad<ListStore>(); }
  SetStore& set() noexcept { return kind == ckSet ? u_.set : bad<SetStore>(); }
  const SetStore& set() const noexcept { return kind == ckSet ? u_.set : bad<SetStore>(); }
  DequeStore& deque() noexcept {
    return (kind == ckQueue || kind == ckDeque) ? u_.deq : bad<DequeStore>();
  }
  const DequeStore& deque() const noexcept {
    return (kind == ckQueue || kind == ckDeque) ? u_.deq : bad<DequeStore>();
  }
  DictStore& dict() noexcept { return kind == ckDict ? u_.dict : bad<DictStore>(); }
  const DictStore& dict() const noexcept { return kind == ckDict ? u_.dict : bad<DictStore>(); }

 private:
  template <class T>
  [[noreturn]] static T& bad() noexcept {
    collectionDefect("read of another kind's collection store");
  }
  union Store {
    Store() {}
    ~Store() {}
    ListStore list;
    SetStore set;
    DequeStore deq;
    DictStore dict;
  } u_;
};

// The copy-on-write owner record shared by every copy of one storage.
struct ValueCowBuffer : RtObject {
  ValueCowBuffer();
  int64_t owners = 1;
};

// The buffer of a collection when it is a ValueCowBuffer; nil otherwise.
ValueCowBuffer* asCowBuffer(RtObject* o) noexcept;

// A new empty collection of the kind: no buffer, untyped, boxed.
Ref<DorrikinCollection> newCollection(CollectionKind kind);

// The collection a value holds, borrowed (nil for every other value).
DorrikinCollection* heldCollection(const AwkValue& v) noexcept;
// The same as one more reference.
Ref<DorrikinCollection> getCollection(const AwkValue& v) noexcept;
// The element that stores the value: a collection as that same object, any
// other value as a copy.
CollectionVal toCollectionVal(const AwkValue& v);

// The user-facing name of a collection kind ("List", "Set", ...).
const char* collectionKindName(CollectionKind kind) noexcept;
// Enumeration names ("ckList", "cvkScalar", "nmvkInt"); "" outside the range.
std::string_view collectionKindEnumName(int kind) noexcept;
std::string_view collectionValKindEnumName(int kind) noexcept;
std::string_view nativeMapValueKindEnumName(int kind) noexcept;

}  // namespace ombrix
