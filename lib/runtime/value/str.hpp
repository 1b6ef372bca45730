// `Str`, the byte string of every runtime value: 16 bytes, up to 15 bytes
// inline, longer text in a shared reference-counted heap buffer. Copies never
// allocate, and appending or prepending to a uniquely owned buffer grows it in
// place (free space behind the text, and in front of it once prepended to),
// which keeps `s = s x` and `s = x s` loops linear.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace ombrix {

static_assert(std::endian::native == std::endian::little,
              "Str keeps its inline length in the last byte of the second word");

class Str {
 public:
  static constexpr size_t kInlineCap = 15;
  // Heap text: its length in the low 40 bits of the second word, its offset
  // into the buffer (free space left in front by prepends) in the next 23,
  // the heap flag in the top bit.
  static constexpr uint64_t kMaxLen = (uint64_t(1) << 40) - 1;
  static constexpr unsigned kFrontShift = 40;
  static constexpr uint64_t kMaxFront = (uint64_t(1) << 23) - 1;

  constexpr Str() noexcept = default;
  Str(const char* p, size_t n) { initFrom(p, n); }
  Str(std::string_view v) { initFrom(v.data(), v.size()); }
  Str(const char* cstr) { initFrom(cstr, std::strlen(cstr)); }
  // The one-byte string: usable in constant initialisation.
  static constexpr Str ofByte(unsigned char c) noexcept {
    Str s;
    s.w0_ = c;
    s.w1_ = uint64_t(1) << 56;
    return s;
  }

  Str(const Str& o) noexcept : w0_(o.w0_), w1_(o.w1_) {
    if (isHeap()) heap()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  constexpr Str(Str&& o) noexcept : w0_(o.w0_), w1_(o.w1_) { o.w0_ = o.w1_ = 0; }
  Str& operator=(const Str& o) noexcept {
    if (o.isHeap()) o.heap()->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    w0_ = o.w0_;
    w1_ = o.w1_;
    return *this;
  }
  constexpr Str& operator=(Str&& o) noexcept {
    if (this != &o) {
      release();
      w0_ = o.w0_;
      w1_ = o.w1_;
      o.w0_ = o.w1_ = 0;
    }
    return *this;
  }
  constexpr ~Str() { release(); }
  // Exchanges the two strings' storage: no count changes.
  void swap(Str& o) noexcept {
    std::swap(w0_, o.w0_);
    std::swap(w1_, o.w1_);
  }
  friend void swap(Str& a, Str& b) noexcept { a.swap(b); }

  constexpr bool isHeap() const noexcept { return (w1_ >> 63) != 0; }
  size_t size() const noexcept { return isHeap() ? size_t(w1_ & kMaxLen) : size_t(w1_ >> 56); }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept {
    return isHeap() ? heap()->bytes() + front() : reinterpret_cast<const char*>(this);
  }
  std::string_view view() const noexcept { return {data(), size()}; }
  // One past the storage the text lies in (a heap buffer's whole room, or
  // the inline words): bytes up to it may be read beyond the text.
  const char* storageEnd() const noexcept {
    return isHeap() ? heap()->bytes() + heap()->cap + 1
                    : reinterpret_cast<const char*>(this) + sizeof(Str);
  }
  operator std::string_view() const noexcept { return view(); }
  char operator[](size_t i) const noexcept { return data()[i]; }

  // The n <= 15 bytes at p as the two little-endian words of inline storage
  // (the length byte left zero), reading only inside [p, p + n): overlapping
  // loads instead of a byte loop or a memcpy call.
  static void loadShort(const char* p, size_t n, uint64_t& lo, uint64_t& hi) noexcept {
    if (n >= 8) {
      std::memcpy(&lo, p, 8);
      uint64_t t;
      std::memcpy(&t, p + n - 8, 8);
      hi = n == 8 ? 0 : t >> (8 * (16 - n));
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      lo = uint64_t(a) | (uint64_t(b) << (8 * (n - 4)));
      hi = 0;
    } else if (n > 0) {
      auto byte = [p](size_t i) { return uint64_t(static_cast<unsigned char>(p[i])) << (8 * i); };
      lo = byte(0) | byte(n >> 1) | byte(n - 1);
      hi = 0;
    } else {
      lo = hi = 0;
    }
  }
  // The two storage words of inline text, the length byte cleared (false for
  // heap text): what hashing and comparing short keys work on.
  bool inlineWords(uint64_t& lo, uint64_t& hi) const noexcept {
    if (isHeap()) return false;
    lo = w0_;
    hi = w1_ & ~(uint64_t(0xFF) << 56);
    return true;
  }

  // Bytes that fit without reallocating (inline capacity, or the heap buffer's
  // capacity; a shared buffer cannot be written, so it reports its length).
  size_t writableCapacity() const noexcept;
  // True when the heap buffer has no other holder (inline strings always are).
  bool isUnique() const noexcept {
    return !isHeap() || heap()->refs.load(std::memory_order_acquire) == 1;
  }

  void clear() noexcept {
    release();
    w0_ = w1_ = 0;
  }
  // Replaces the text, reusing a uniquely owned buffer that is large enough.
  // The source may overlap this string's own bytes. Short text replacing
  // inline text is two word stores, with no library call: fields take it.
  void assign(const char* p, size_t n) {
    if (n <= kInlineCap && !isHeap()) {
      loadShort(p, n, w0_, w1_);
      w1_ |= uint64_t(n) << 56;
      return;
    }
    assignSlow(p, n);
  }
  void assign(std::string_view v) { assign(v.data(), v.size()); }
  // assign from bytes that are not this string's own (a reader's buffer),
  // inline when a uniquely owned heap buffer takes them.
  void assignFresh(const char* p, size_t n) {
    if (isHeap() && n <= heap()->cap && heap()->refs.load(std::memory_order_acquire) == 1) {
      char* d = heap()->bytes();
      std::memcpy(d, p, n);
      d[n] = '\0';
      w1_ = uint64_t(n) | (uint64_t(1) << 63);  // from the buffer's start again
      return;
    }
    assign(p, n);
  }
  // assignFresh when no allocation is needed (a uniquely owned heap buffer
  // large enough, or short text over inline text); false, and unchanged,
  // otherwise.
  bool assignFreshInPlace(const char* p, size_t n) noexcept {
    if (isHeap()) {
      if (n > heap()->cap || heap()->refs.load(std::memory_order_acquire) != 1) return false;
      char* d = heap()->bytes();
      std::memcpy(d, p, n);
      d[n] = '\0';
      w1_ = uint64_t(n) | (uint64_t(1) << 63);
      return true;
    }
    if (n > kInlineCap) return false;
    loadShort(p, n, w0_, w1_);
    w1_ |= uint64_t(n) << 56;
    return true;
  }
  // The bytes a uniquely owned heap buffer holds from its start (its
  // capacity and the one after it), or 0 for any other storage: how many
  // bytes from freshBytes() a writer may fill before setFreshLength.
  [[gnu::always_inline]] size_t freshRoom() const noexcept {
    return isHeap() && heap()->refs.load(std::memory_order_acquire) == 1 ? size_t(heap()->cap) + 1
                                                                         : 0;
  }
  char* freshBytes() noexcept { return heap()->bytes(); }
  // Inline text (not heap) becomes the n <= 15 bytes at p, of which 16 may
  // be read: two word loads, the bytes from n on cleared.
  [[gnu::always_inline]] void assignInlineFrom16(const char* p, size_t n) noexcept {
    uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    if (n < 8) {
      lo &= (uint64_t(1) << (8 * n)) - 1;
      hi = 0;
    } else {
      hi &= (uint64_t(1) << (8 * (n - 8))) - 1;
    }
    w0_ = lo;
    w1_ = hi | uint64_t(n) << 56;
  }
  // The text becomes the n bytes written at freshBytes(), n below freshRoom().
  void setFreshLength(size_t n) noexcept {
    heap()->bytes()[n] = '\0';
    w1_ = uint64_t(n) | (uint64_t(1) << 63);
  }
  // assignFresh that, when it must allocate, makes a buffer of cap bytes'
  // capacity (at least n).
  void assignFreshWithCapacity(const char* p, size_t n, size_t cap);
  // Whether both hold the same storage words: equal text without reading it
  // (false says nothing; operator== decides then).
  bool sameWords(const Str& o) const noexcept { return w0_ == o.w0_ && w1_ == o.w1_; }
  // Equal text: the same storage words, else the same bytes.
  bool sameText(const Str& o) const noexcept { return sameWords(o) || view() == o.view(); }
  // Appends in place when the storage is ours, otherwise moves to a new buffer
  // with geometric growth; the source may overlap this string's own bytes.
  void append(const char* p, size_t n);
  void append(std::string_view v) { append(v.data(), v.size()); }
  // append, inline for a short piece (up to 8 bytes) that fits a heap
  // buffer of our own: the `s = s x` loops. The piece cannot overlap the
  // free space it is copied into.
  void appendShort(const char* p, size_t n) {
    if (isHeap() && n <= 8) {
      HeapBuf* b = heap();
      size_t len = size_t(w1_ & kMaxLen), f = front();
      if (f + len + n <= b->cap && b->refs.load(std::memory_order_acquire) == 1) {
        char* d = b->bytes() + f + len;
        for (size_t i = 0; i < n; ++i) d[i] = p[i];
        d[n] = '\0';
        w1_ += n;
        return;
      }
    }
    append(p, n);
  }
  void push_back(char c) { append(&c, 1); }
  // Puts bytes in front of the text: in place when the buffer is ours and has
  // room there, else into a new buffer with room in front (doubling); the
  // source may overlap this string's own bytes.
  void prepend(const char* p, size_t n);
  // Ensures room for at least n bytes in storage of our own.
  void reserve(size_t n);

  friend bool operator==(const Str& a, const Str& b) noexcept {
    // Inline strings keep their unused bytes zero, so two words decide.
    if (!a.isHeap() && !b.isHeap()) return a.w0_ == b.w0_ && a.w1_ == b.w1_;
    size_t n = a.size();
    return n == b.size() && std::memcmp(a.data(), b.data(), n) == 0;
  }
  friend bool operator==(const Str& a, std::string_view b) noexcept {
    if (!a.isHeap()) {
      // Inline text: compare as the two words a short view would load into.
      if (b.size() != size_t(a.w1_ >> 56)) return false;
      uint64_t lo, hi;
      loadShort(b.data(), b.size(), lo, hi);
      return lo == a.w0_ && hi == (a.w1_ & ~(uint64_t(0xFF) << 56));
    }
    return a.view() == b;
  }
  // Byte-wise order, as AWK string comparison needs.
  friend int compareStr(const Str& a, const Str& b) noexcept { return a.view().compare(b.view()); }

 private:
  void assignSlow(const char* p, size_t n);

  struct HeapBuf {
    std::atomic<int64_t> refs;
    uint64_t cap;  // bytes from bytes() on (text and the space around it); one more for a NUL
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  };

  HeapBuf* heap() const noexcept { return reinterpret_cast<HeapBuf*>(w0_); }
  size_t front() const noexcept { return size_t((w1_ >> kFrontShift) & kMaxFront); }
  char* heapText() const noexcept { return heap()->bytes() + front(); }
  // The length of heap text, its offset kept.
  void setHeapLen(size_t n) noexcept { w1_ = (w1_ & ~kMaxLen) | uint64_t(n); }
  char* inlineBytes() noexcept { return reinterpret_cast<char*>(this); }
  void setInlineLen(size_t n) noexcept {
    w1_ = (w1_ & ~(uint64_t(0xFF) << 56)) | (uint64_t(n) << 56);
  }
  void setHeap(HeapBuf* b, size_t n, size_t frontAt = 0) noexcept {
    w0_ = reinterpret_cast<uint64_t>(b);
    w1_ = uint64_t(n) | (uint64_t(frontAt) << kFrontShift) | (uint64_t(1) << 63);
  }
  constexpr void release() noexcept {
    if (isHeap()) releaseHeap();
  }
  void releaseHeap() noexcept {
    if (heap()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) freeHeap(heap());
  }
  void initFrom(const char* p, size_t n);
  static HeapBuf* allocHeap(size_t cap);
  static void freeHeap(HeapBuf* b) noexcept;
  // Moves the text into a fresh buffer of at least `cap` bytes, then appends.
  void regrow(size_t cap, const char* p, size_t n);

  uint64_t w0_ = 0;
  uint64_t w1_ = 0;
};

static_assert(sizeof(Str) == 16);

}  // namespace ombrix
