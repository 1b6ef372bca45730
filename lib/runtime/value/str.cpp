// Storage management of `Str`: heap buffers, in-place growth and the copies
// that keep a shared buffer immutable.
#include "runtime/value/str.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace ombrix {

namespace {
constexpr size_t kMinHeapCap = 32;

[[noreturn]] void raiseLengthOverflow() {
  throw std::overflow_error("ombrix: string length overflow");
}

// memmove for the short pieces appends mostly take (n <= 16): every byte is
// loaded before any is stored, so the source may overlap the destination.
inline void moveShort(char* d, const char* p, size_t n) noexcept {
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else {
    char a = p[0], b = p[n >> 1], c = p[n - 1];
    d[0] = a;
    d[n >> 1] = b;
    d[n - 1] = c;
  }
}
inline void moveBytes(char* d, const char* p, size_t n) noexcept {
  if (n <= 16)
    moveShort(d, p, n);
  else
    std::memmove(d, p, n);
}

bool overlaps(const char* p, const char* base, size_t n) {
  auto up = reinterpret_cast<uintptr_t>(p);
  auto ub = reinterpret_cast<uintptr_t>(base);
  return up >= ub && up < ub + n;
}
}  // namespace

Str::HeapBuf* Str::allocHeap(size_t cap) {
  if (cap > kMaxLen) raiseLengthOverflow();
  void* mem = std::malloc(sizeof(HeapBuf) + cap + 1);
  if (!mem) throw std::bad_alloc();
  auto* b = static_cast<HeapBuf*>(mem);
  new (&b->refs) std::atomic<int64_t>(1);
  b->cap = cap;
  return b;
}

void Str::freeHeap(HeapBuf* b) noexcept { std::free(b); }

void Str::initFrom(const char* p, size_t n) {
  if (n <= kInlineCap) {
    if (n) std::memcpy(inlineBytes(), p, n);
    setInlineLen(n);
    return;
  }
  HeapBuf* b = allocHeap(n);
  std::memcpy(b->bytes(), p, n);
  b->bytes()[n] = '\0';
  setHeap(b, n);
}

size_t Str::writableCapacity() const noexcept {
  if (!isHeap()) return kInlineCap;
  return isUnique() ? size_t(heap()->cap) - front() : size();
}

void Str::assignSlow(const char* p, size_t n) {
  if (isHeap() && isUnique() && n <= heap()->cap) {
    char* d = heap()->bytes();
    if (n) std::memmove(d, p, n);
    d[n] = '\0';
    setHeap(heap(), n);
    return;
  }
  if (n <= kInlineCap && !isHeap()) {
    char tmp[kInlineCap];
    if (n) std::memcpy(tmp, p, n);  // the source may be our own bytes
    w0_ = w1_ = 0;
    if (n) std::memcpy(inlineBytes(), tmp, n);
    setInlineLen(n);
    return;
  }
  Str fresh(p, n);  // copies before the old storage is released
  *this = std::move(fresh);
}

void Str::regrow(size_t cap, const char* p, size_t n) {
  size_t len = size();
  HeapBuf* b = allocHeap(cap);
  std::memcpy(b->bytes(), data(), len);
  if (n) std::memcpy(b->bytes() + len, p, n);  // p is still alive: old kept
  b->bytes()[len + n] = '\0';
  release();
  setHeap(b, len + n);
}

void Str::append(const char* p, size_t n) {
  if (n == 0) return;
  size_t len = size();
  if (n > kMaxLen - len) raiseLengthOverflow();
  size_t total = len + n;
  if (!isHeap()) {
    if (total <= kInlineCap) {
      moveBytes(inlineBytes() + len, p, n);
      setInlineLen(total);
      return;
    }
    regrow(total < kMinHeapCap ? kMinHeapCap : total, p, n);
    return;
  }
  HeapBuf* b = heap();
  if (isUnique()) {
    const size_t f = front();
    if (f + total <= b->cap) {
      char* t = b->bytes() + f;
      moveBytes(t + len, p, n);
      t[total] = '\0';
      setHeapLen(total);
      return;
    }
    size_t cap = b->cap * 2 > f + total ? size_t(b->cap * 2) : f + total;
    if (cap > kMaxLen) cap = f + total;
    if (!overlaps(p, b->bytes(), b->cap + 1)) {
      // Sole owner and no aliasing: realloc may extend without copying (the
      // space in front of the text moves with it).
      void* mem = std::realloc(b, sizeof(HeapBuf) + cap + 1);
      if (!mem) throw std::bad_alloc();
      b = static_cast<HeapBuf*>(mem);
      b->cap = cap;
      char* t = b->bytes() + f;
      std::memcpy(t + len, p, n);
      t[total] = '\0';
      setHeap(b, total, f);
      return;
    }
    regrow(cap, p, n);
    return;
  }
  // Shared buffer: the other holders keep the old text untouched.
  size_t cap = total < kMinHeapCap ? kMinHeapCap : total + total / 2;
  if (cap > kMaxLen) cap = total;
  regrow(cap, p, n);
}

void Str::prepend(const char* p, size_t n) {
  if (n == 0) return;
  size_t len = size();
  if (n > kMaxLen - len) raiseLengthOverflow();
  size_t total = len + n;
  if (isHeap() && isUnique() && front() >= n) {
    // The piece goes into the free space in front; p, if it is our own text,
    // lies behind that space.
    const size_t f = front();
    std::memmove(heap()->bytes() + f - n, p, n);
    setHeap(heap(), total, f - n);
    return;
  }
  if (total <= kInlineCap) {
    char tmp[kInlineCap];
    std::memcpy(tmp, p, n);  // the source may be our own bytes
    if (len) std::memcpy(tmp + n, data(), len);
    release();
    w0_ = w1_ = 0;
    std::memcpy(inlineBytes(), tmp, total);
    setInlineLen(total);
    return;
  }
  // A new buffer with as much room in front as the text takes: repeated
  // prepends copy the text only each time it doubles.
  size_t room = total < kMinHeapCap ? kMinHeapCap : total;
  if (room > kMaxFront) room = kMaxFront;
  HeapBuf* b = allocHeap(room + total);
  char* t = b->bytes() + room;
  std::memcpy(t, p, n);
  std::memcpy(t + n, data(), len);
  t[total] = '\0';
  release();
  setHeap(b, total, room);
}

void Str::assignFreshWithCapacity(const char* p, size_t n, size_t cap) {
  if (assignFreshInPlace(p, n)) return;
  HeapBuf* b = allocHeap(cap < n ? n : cap);
  std::memcpy(b->bytes(), p, n);
  b->bytes()[n] = '\0';
  release();
  setHeap(b, n);
}

void Str::reserve(size_t n) {
  if (n <= writableCapacity()) return;
  if (n > kMaxLen) raiseLengthOverflow();
  regrow(n, nullptr, 0);
}

}  // namespace ombrix
