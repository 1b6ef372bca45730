// Entries of the image cache: loading one with every check (a damaged,
// foreign or unsafe entry is a logged miss, never an error), storing one
// by a private temporary and a rename, the event log, and the diagnostics
// an image replays.
#pragma once

#include <string>
#include <string_view>

#include "tools/image/program_image.hpp"

namespace ombrix {

// Bodies above this are neither stored nor read.
inline constexpr uint64_t kMaxImageBody = uint64_t(1) << 30;

struct ImageHeaderCheck {
  bool ok = false;
  std::string reason;
  int64_t bodyLength = 0;
};

ImageHeaderCheck checkImageHeader(std::string_view bytes, const ImageKey& expectedKey);

struct LoadedImage {
  ProgramImageRef image;  // nil on a miss
  std::string bytes;      // the verified file, for `image -o`
};

// Logs HIT on success; the caller replays the diagnostics once it takes the
// image (an image refused after loading must not print them: the run that
// follows prints its own).
LoadedImage imageCacheLoad(const std::string& path, const ImageKey& expectedKey, Dialect dialect);
// Why the bytes could not be put in place (STORE_FAIL is logged), or empty.
std::string imageCacheStore(const std::string& path, std::string_view bytes);
void imageCacheLog(std::string_view event, std::string_view path, std::string_view reason);

// The warnings of a hit: the lines the storing run printed, else each
// diagnostic formatted.
void printImageDiagnostics(const ProgramImage& image);
std::string formatImageDiagnostic(const ProgramDiagnostic& d);

}  // namespace ombrix
