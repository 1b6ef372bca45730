// Byte strings of the language: the storage `BytesBuf` (in memory or a file
// mapping), the view `DorrikinBytes` that values hold, and the built-ins that
// make, index, slice, freeze and print them. Slices are views that share the
// storage; freezing belongs to the storage.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct MappedRegion;

// The storage. `bytes` points at the owned copy or into the mapping, so a
// byte read never asks which of the two it is.
struct BytesBuf : RtObject {
  BytesBuf();  // empty, in memory
  ~BytesBuf();

  std::unique_ptr<unsigned char[]> data;  // nil for a mapping or when empty
  const unsigned char* bytes = nullptr;   // data.get(), or the mapping's start
  int64_t size = 0;
  // Only ever false -> true; relaxed, since unfrozen storage is one thread's.
  std::atomic<bool> frozen{false};
  MappedRegion* mapped = nullptr;  // owned reference, or nil

  bool isFrozen() const noexcept { return frozen.load(std::memory_order_relaxed); }
  bool isMapped() const noexcept { return mapped != nullptr; }
};

// In-memory storage holding a copy of n bytes.
Ref<BytesBuf> newBytesBuf(const void* p, size_t n);
// Storage presenting a mapping (takes one more reference to it): frozen.
Ref<BytesBuf> newMappedBytesBuf(MappedRegion* region);

// The view every copy of one bytes value shares.
struct DorrikinBytes : RtObject {
  DorrikinBytes(Ref<BytesBuf> b, int64_t base, int64_t len);

  Ref<BytesBuf> buf;
  int64_t base = 0;
  int64_t len = 0;

  const unsigned char* begin() const noexcept { return buf->bytes + base; }
  std::string_view view() const noexcept {
    return len ? std::string_view(reinterpret_cast<const char*>(begin()), size_t(len))
               : std::string_view();
  }
};

// Tag-checked downcast; nullptr for any other box.
inline DorrikinBytes* asDorrikinBytes(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtBytes ? static_cast<DorrikinBytes*>(o) : nullptr;
}

// The view of a bytes value with a box: "ombrix: type error: expected bytes
// value" for anything else, the object-conversion error for a foreign box.
DorrikinBytes& requireBytesView(const AwkValue& v);
// The object-conversion error: a box of another type in a bytes value.
[[noreturn]] void raiseBytesConversionError();

Ref<DorrikinBytes> newDorrikinBytes(std::string_view s);
Ref<DorrikinBytes> newDorrikinBytes(const unsigned char* p, size_t n);

AwkValue newBytesValue(std::string_view s);
AwkValue newBytesValue(const std::vector<unsigned char>& seq);
// A bytes value with a box is answered itself (sharing the view); anything
// else becomes a new bytes value of a copy of its string form.
AwkValue newBytesValue(const AwkValue& v);

AwkValue bytesCtorValue(const AwkValue& v);   // built-in `bytes`
AwkValue bytesViewValue(const AwkValue& v);   // built-in `Bytes`
AwkValue bytesToStrValue(const AwkValue& v);  // built-in `to_str`

Str formatBytes(const DorrikinBytes* b);
bool bytesEqual(const DorrikinBytes* a, const DorrikinBytes* b) noexcept;

void freezeBytesValue(const AwkValue& v) noexcept;
void checkNotFrozenBytes(const DorrikinBytes* b);

AwkValue bytesGetIndex(const AwkValue& v, double index);
AwkValue bytesSetIndex(const AwkValue& v, double index, double byte);
AwkValue bytesGetSlice(const AwkValue& v, double lo, double hi);
AwkValue bytesSetSlice(const AwkValue& v, double lo, double hi, const AwkValue& replacement);

std::vector<unsigned char> bytesToSeq(const DorrikinBytes* b);
const unsigned char* bytesPtr(const DorrikinBytes* b) noexcept;
inline unsigned char bytesAt(const DorrikinBytes& b, int64_t off) noexcept {
  return b.buf->bytes[b.base + off];
}

// Fills the bytes slots of the value hook table; idempotent.
void initBytesModule() noexcept;

}  // namespace ombrix
