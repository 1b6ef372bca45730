// The record of every source file the front end read in this process (the
// program files, included files, used modules, standard-library files and
// pattern files), each once, by canonical path with the SHA-256 of what was
// read. Program images store it and native build keys hash it: whatever
// gave the program its shape is named there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct SourceFileRead {
  std::string path;  // canonical where the file could be resolved
  std::array<uint8_t, 32> sha256{};
  bool operator==(const SourceFileRead&) const = default;
};

// Adds the file read from `path` with these contents (a file read again
// with other contents is added again).
void recordSourceRead(std::string_view path, std::string_view contents);
// Everything recorded so far, in the order of the reads.
std::vector<SourceFileRead> sourceFilesRead();
// How many entries the record holds; a parse result takes the entries from
// its start count on.
size_t sourceReadCount();
std::vector<SourceFileRead> sourceFilesReadSince(size_t start);

}  // namespace ombrix
