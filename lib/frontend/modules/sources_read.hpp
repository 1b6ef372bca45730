// The record of every source file the front end reads (included files, used
// modules, the standard library, pattern files) with the digest of the bytes
// it read: what a cache of anything built from the program is keyed by.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct SourceFileRead {
  std::string path;
  std::array<uint8_t, 32> digest{};  // SHA-256 of the bytes read
};

// Appends the file (once per path and digest), in reading order. Safe from
// any thread.
void recordSourceFileRead(std::string_view path, std::string_view text);
// Every file recorded so far, in reading order.
std::vector<SourceFileRead> sourceFilesRead();
void clearSourceFilesRead();

}  // namespace ombrix
