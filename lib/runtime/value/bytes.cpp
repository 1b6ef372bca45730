// Byte strings: storage and views, the constructors and conversions, index
// and slice reads and writes with their range and frozen checks, and the two
// hook-table slots that let the value module print and compare bytes values.
#include "runtime/value/bytes.hpp"

#include <cstring>
#include <string>

#include "runtime/value/mapped_file.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Implements byte strings as views, a base and a length, over a reference-counted buffer. Slicing
// makes another view of the same buffer, so an index write shows through the views that share it.
// Slice assignment instead builds a new buffer and redirects only the view it was called on.
// Freezing is a mark on the buffer, and both kinds of write check it first. Values that are not
// bytes are either refused by `requireBytesView` or converted through their text, depending on the
// operation.
template <class T>
void destroyBox(RtObject* o) {
  delete static_cast<T*>(o);
}

const unsigned char* asBytes(const char* p) noexcept {
  return reinterpret_cast<const unsigned char*>(p);
}

// The view of a value, without the bytes-value check (nil for anything else).
const DorrikinBytes* viewOf(const AwkValue& v) noexcept {
  return v.extKind == vekBytes ? asDorrikinBytes(v.extRef) : nullptr;
}

// The value takes its own reference before the parameter drops the caller's, so a freshly made
// view survives with the value as its owner.
AwkValue bytesValueOf(Ref<DorrikinBytes> view) noexcept { return newAwkValueBytes(view.get()); }

[[noreturn]] void raiseFrozen() {
  ombrixRaiseFatal("ombrix: cannot modify a frozen bytes value (value is immutable)");
}

void checkIndex(int64_t i, int64_t len) {
  // The index `len` itself is refused, while a slice may start and end there: with length 3 the
  // last index is 2, but [3:3] is a valid empty slice.
  if (i < 0 || i >= len)
    ombrixRaiseFatal("ombrix: bytes index " + std::to_string(i) + " out of range (length " +
                     std::to_string(len) + ")");
}

void checkSlice(int64_t lo, int64_t hi, int64_t len) {
  if (lo < 0 || lo > hi || hi > len)
    ombrixRaiseFatal("ombrix: bytes slice [" + std::to_string(lo) + ":" + std::to_string(hi) +
                     "] out of range (length " + std::to_string(len) + ")");
}

// The byte stored for a double: saturated truncation, low 8 bits (so NaN is
// 0, 256 is 0 and -1 is 255).
unsigned char byteOfDouble(double x) noexcept {
  return static_cast<unsigned char>(uint64_t(truncSatI64(x)) & 0xFF);
}

Str formatBytesHook(RtObject* box) {
  DorrikinBytes* b = asDorrikinBytes(box);
  if (!b) raiseBytesConversionError();
  return formatBytes(b);
}

bool bytesEqualHook(RtObject* a, RtObject* b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  DorrikinBytes* x = asDorrikinBytes(a);
  DorrikinBytes* y = asDorrikinBytes(b);
  if (!x || !y) raiseBytesConversionError();
  return bytesEqual(x, y);
}

}  // namespace

BytesBuf::BytesBuf() : RtObject(RtTag::rtOther, &destroyBox<BytesBuf>) {}

BytesBuf::~BytesBuf() {
  // Gives back the reference taken in `newMappedBytesBuf`, which keeps the mapping alive as long
  // as the buffer.
  if (mapped) mapped->release();
}

Ref<BytesBuf> newBytesBuf(const void* p, size_t n) {
  Ref<BytesBuf> b(new BytesBuf());
  // An empty buffer allocates nothing and skips the copy, so `p` may be null when `n` is 0.
  if (n) {
    b->data.reset(new unsigned char[n]);
    std::memcpy(b->data.get(), p, n);
    b->bytes = b->data.get();
    b->size = int64_t(n);
  }
  return b;
}

Ref<BytesBuf> newMappedBytesBuf(MappedRegion* region) {
  Ref<BytesBuf> b(new BytesBuf());
  region->retain();
  b->mapped = region;
  b->bytes = static_cast<const unsigned char*>(region->p);
  b->size = region->size;
  // Only `bytes` points at the mapping and `data` stays unset, while `bytesSetIndex` writes
  // through `data`. The frozen mark is what keeps such writes out.
  b->frozen.store(true, std::memory_order_relaxed);
  return b;
}

DorrikinBytes::DorrikinBytes(Ref<BytesBuf> b, int64_t base_, int64_t len_)
    : RtObject(RtTag::rtBytes, &destroyBox<DorrikinBytes>),
      buf(std::move(b)),
      base(base_),
      len(len_) {}

void raiseBytesConversionError() {
  ombrixRaiseFatal("ombrix: object conversion error: the box of a bytes value is not a bytes view");
}

DorrikinBytes& requireBytesView(const AwkValue& v) {
  if (v.extKind != vekBytes || !v.extRef)
    ombrixRaiseFatal("ombrix: type error: expected bytes value");
  DorrikinBytes* b = asDorrikinBytes(v.extRef);
  // Here the kind says bytes but the box is of another type, which is reported apart from a plain
  // type error.
  if (!b) raiseBytesConversionError();
  return *b;
}

Ref<DorrikinBytes> newDorrikinBytes(const unsigned char* p, size_t n) {
  return Ref<DorrikinBytes>(new DorrikinBytes(newBytesBuf(p, n), 0, int64_t(n)));
}

Ref<DorrikinBytes> newDorrikinBytes(std::string_view s) {
  return newDorrikinBytes(asBytes(s.data()), s.size());
}

AwkValue newBytesValue(std::string_view s) { return bytesValueOf(newDorrikinBytes(s)); }

AwkValue newBytesValue(const std::vector<unsigned char>& seq) {
  return bytesValueOf(newDorrikinBytes(seq.data(), seq.size()));
}

AwkValue newBytesValue(const AwkValue& v) {
  // Returns the same view, not a copy, so later writes through either value show in both;
  // `bytesCtorValue` is the one that copies.
  if (v.extKind == vekBytes && v.extRef) return v;
  Str s = toStr(v);
  return newBytesValue(s.view());
}

AwkValue bytesCtorValue(const AwkValue& v) {
  if (v.extKind == vekMappedFile) return mappedFileBytes(v);
  if (const DorrikinBytes* b = viewOf(v)) {
    // A mapped buffer is frozen, so neither value can change it and sharing the view needs no
    // copy.
    if (b->buf->isMapped()) return v;
    // The copy holds just the view's bytes, in a new buffer that is not frozen even if the source
    // was.
    return bytesValueOf(newDorrikinBytes(b->begin(), size_t(b->len)));
  }
  Str s = toStr(v);
  return newBytesValue(s.view());
}

AwkValue bytesViewValue(const AwkValue& v) {
  Ref<DorrikinBytes> b;
  if (const DorrikinBytes* src = viewOf(v)) {
    b = newDorrikinBytes(src->begin(), size_t(src->len));
  } else {
    Str s = toStr(v);
    b = newDorrikinBytes(s.view());
  }
  // The mark goes on the fresh copy, so the source and other views of its buffer stay writable if
  // they were.
  b->buf->frozen.store(true, std::memory_order_relaxed);
  return bytesValueOf(std::move(b));
}

AwkValue bytesToStrValue(const AwkValue& v) {
  if (v.extKind != vekBytes || !v.extRef) ombrixRaiseFatal("ombrix: to_str expects a bytes value");
  DorrikinBytes* b = asDorrikinBytes(v.extRef);
  if (!b) raiseBytesConversionError();
  return newAwkValue(Str(b->view()));
}

Str formatBytes(const DorrikinBytes* b) {
  if (!b || b->len == 0) return Str();
  return Str(b->view());
}

bool bytesEqual(const DorrikinBytes* a, const DorrikinBytes* b) noexcept {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->len != b->len) return false;
  // Empty buffers may have no storage, so `memcmp` must not be reached with their pointers.
  if (a->len == 0) return true;
  return std::memcmp(a->begin(), b->begin(), size_t(a->len)) == 0;
}

void freezeBytesValue(const AwkValue& v) noexcept {
  // Takes effect for other views of this buffer too, including slices made earlier. Values that
  // are not bytes are ignored.
  if (const DorrikinBytes* b = viewOf(v)) b->buf->frozen.store(true, std::memory_order_relaxed);
}

void checkNotFrozenBytes(const DorrikinBytes* b) {
  if (b && b->buf->isFrozen()) raiseFrozen();
}

AwkValue bytesGetIndex(const AwkValue& v, double index) {
  const DorrikinBytes& b = requireBytesView(v);
  // Truncation comes before the range check, so 2.9 reads index 2 and -0.5 reads index 0, while -1
  // is refused.
  int64_t i = truncSatI64(index);
  checkIndex(i, b.len);
  return newAwkValueNum(double(bytesAt(b, i)));
}

AwkValue bytesSetIndex(const AwkValue& v, double index, double byte) {
  const DorrikinBytes& b = requireBytesView(v);
  checkNotFrozenBytes(&b);
  int64_t i = truncSatI64(index);
  checkIndex(i, b.len);
  unsigned char c = byteOfDouble(byte);
  // Unfrozen storage is always in memory: mappings are made frozen.
  b.buf->data[size_t(b.base + i)] = c;
  // Returns the byte as stored, not the number passed in: 300 is stored and returned as 44.
  return newAwkValueNum(double(c));
}

AwkValue bytesGetSlice(const AwkValue& v, double lo, double hi) {
  const DorrikinBytes& b = requireBytesView(v);
  int64_t l = truncSatI64(lo), h = truncSatI64(hi);
  checkSlice(l, h, b.len);
  // Offsets add up when a slice is sliced: [2:5] of a view with base 4 gets base 6 and length 3.
  // The new view holds the whole buffer, however short it is.
  return bytesValueOf(Ref<DorrikinBytes>(new DorrikinBytes(b.buf, b.base + l, h - l)));
}

AwkValue bytesSetSlice(const AwkValue& v, double lo, double hi, const AwkValue& replacement) {
  DorrikinBytes& b = requireBytesView(v);
  checkNotFrozenBytes(&b);
  int64_t l = truncSatI64(lo), h = truncSatI64(hi);
  checkSlice(l, h, b.len);
  // Hold the replacement's view (it may be this very view) until the new
  // contents are built.
  AwkValue rv = newBytesValue(replacement);
  const DorrikinBytes& r = requireBytesView(rv);
  // Prefix, replacement and suffix: replacing [2:5] of 10 bytes with 4 bytes gives 2 + 4 + 5 = 11.
  size_t n = size_t(l) + size_t(r.len) + size_t(b.len - h);
  Ref<BytesBuf> nb(new BytesBuf());
  if (n) {
    nb->data.reset(new unsigned char[n]);
    unsigned char* out = nb->data.get();
    if (l) std::memcpy(out, b.begin(), size_t(l));
    if (r.len) std::memcpy(out + l, r.begin(), size_t(r.len));
    if (b.len > h) std::memcpy(out + l + r.len, b.begin() + h, size_t(b.len - h));
    nb->bytes = out;
    nb->size = int64_t(n);
  }
  // The switch must follow the copies, which still read the old buffer through `b`. Copies of `v`
  // share this view and see the new contents; slices taken earlier keep the old buffer.
  b.buf = std::move(nb);
  b.base = 0;
  b.len = int64_t(n);
  return v;
}

std::vector<unsigned char> bytesToSeq(const DorrikinBytes* b) {
  if (!b || b->len == 0) return {};
  return std::vector<unsigned char>(b->begin(), b->begin() + b->len);
}

// The pointer is borrowed: it lasts only while something holds the buffer, and `bytesSetSlice` on
// this view can drop the last reference. Empty views give null.
const unsigned char* bytesPtr(const DorrikinBytes* b) noexcept {
  if (!b || b->len == 0) return nullptr;
  return b->begin();
}

// Until this has run both slots are null, and the value module can neither format nor compare
// bytes through them.
void initBytesModule() noexcept {
  valueHooks.formatBytesHandler = &formatBytesHook;
  valueHooks.bytesEqualHandler = &bytesEqualHook;
}

}  // namespace ombrix
