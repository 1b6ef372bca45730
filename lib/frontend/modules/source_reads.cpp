// The process-wide record of source reads, under a lock: a hatched worker
// may parse (compile-time code, pattern files) while the main thread does.
#include "frontend/modules/source_reads.hpp"

#include <mutex>

#include "frontend/modules/module_resolve.hpp"
#include "runtime/crypto/sha256.hpp"

namespace ombrix {

namespace {

std::mutex gReadsLock;
std::vector<SourceFileRead>& reads() {
  static std::vector<SourceFileRead> r;
  return r;
}

}  // namespace

void recordSourceRead(std::string_view path, std::string_view contents) {
  SourceFileRead entry;
  entry.path = canonicalFilePath(std::string(path));
  // The runtime's own digest: a library loaded on first use stays unloaded.
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  ombrix_sha256_update(&ctx, contents.data(), contents.size());
  ombrix_sha256_final(&ctx, entry.sha256.data());
  std::lock_guard<std::mutex> hold(gReadsLock);
  for (const SourceFileRead& e : reads())
    if (e == entry) return;
  reads().push_back(std::move(entry));
}

std::vector<SourceFileRead> sourceFilesRead() { return sourceFilesReadSince(0); }

size_t sourceReadCount() {
  std::lock_guard<std::mutex> hold(gReadsLock);
  return reads().size();
}

std::vector<SourceFileRead> sourceFilesReadSince(size_t start) {
  std::lock_guard<std::mutex> hold(gReadsLock);
  const std::vector<SourceFileRead>& r = reads();
  if (start >= r.size()) return {};
  return std::vector<SourceFileRead>(r.begin() + std::ptrdiff_t(start), r.end());
}

}  // namespace ombrix
