// Memory-mapped files: the read-only private mapping of a regular file
// (`MappedRegion`), the `MappedFile` value the built-in `mmap` answers, and
// its bytes view and close. The file's bytes are never copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

// One mapping; unmapped when the last storage presenting it goes.
struct MappedRegion : RtObject {
  MappedRegion(void* p, int64_t size);
  ~MappedRegion();

  void* p = nullptr;  // nil for an empty file: nothing is mapped
  int64_t size = 0;
  bool live = false;  // counted in mappedRegionsLive
};

// Regions currently alive, process-wide; diagnostics only.
extern std::atomic<int64_t> mappedRegionsLive;

struct DrMappedFile : RtObject {
  DrMappedFile(Ref<BytesBuf> b, int64_t size);

  Ref<BytesBuf> buf;  // nil once closed
  int64_t size = 0;
};

inline DrMappedFile* asMappedFile(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtMappedFile ? static_cast<DrMappedFile*>(o) : nullptr;
}

// The type name programs see.
inline constexpr std::string_view kMappedFileTypeName = "MappedFile";

// Built-in `mmap`: the capability text must be "fs"; then the file-system
// capability is required and the path mapped.
AwkValue mmapFile(const AwkValue& path, const AwkValue& capability);
// Maps a regular file read-only; the descriptor is closed on every path.
Ref<MappedRegion> mapRegion(std::string_view path);
[[noreturn]] void mmapFail(std::string_view path, std::string_view reason);
// A bytes value viewing the whole mapping; "MappedFile is closed" after close.
AwkValue mappedFileBytes(const AwkValue& m);
// 0, or -1 when already closed (or not a mapped-file value).
int64_t mappedFileClose(const AwkValue& m) noexcept;

}  // namespace ombrix
