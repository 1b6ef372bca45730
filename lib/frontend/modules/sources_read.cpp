// The process-wide list of source files read, under a lock: hatch threads
// and tools may parse while the main thread does.
#include "frontend/modules/sources_read.hpp"

#include <mutex>

#include "runtime/crypto/sha256.hpp"

namespace ombrix {

namespace {

std::mutex gReadLock;
std::vector<SourceFileRead>& readList() {
  static std::vector<SourceFileRead> list;
  return list;
}

}  // namespace

void recordSourceFileRead(std::string_view path, std::string_view text) {
  SourceFileRead r;
  r.path = std::string(path);
  ombrix_crypto_sha256(text.data(), text.size(), r.digest.data());
  std::lock_guard<std::mutex> hold(gReadLock);
  for (const SourceFileRead& seen : readList())
    if (seen.path == r.path && seen.digest == r.digest) return;
  readList().push_back(std::move(r));
}

std::vector<SourceFileRead> sourceFilesRead() {
  std::lock_guard<std::mutex> hold(gReadLock);
  return readList();
}

void clearSourceFilesRead() {
  std::lock_guard<std::mutex> hold(gReadLock);
  readList().clear();
}

}  // namespace ombrix
