// Names in the image cache: its directory, the freshness key over a
// program's sources (every file it reaches through inclusion and `use`), its
// dialect, test mode, analysis settings and the running executable, and the
// entry path that key names.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "frontend/lex/token.hpp"
#include "tools/image/program_image.hpp"

namespace ombrix {

// $XDG_CACHE_HOME/dorrik/img, else ~/.cache/dorrik/img; not created.
std::string imageCacheDir();

struct SourceKey {
  ImageKey digest{};
  // The canonical paths the key covers: the program files and every file
  // found through inclusion and use.
  std::set<std::string> scanned;
};

// `settings` is the analysis-settings text (empty by default: keys of
// default runs stay as they were).
SourceKey imageCacheKey(const std::vector<std::string>& programFiles, const std::string& inlineText,
                        Dialect dialect, bool testMode, const std::string& settings);

// SHA-256 of the running executable (all zero when it cannot be read),
// remembered per fingerprint in a compiler-id file.
ImageKey compilerDigest();
std::string compilerIdFile(const std::string& fingerprint);

ImageKey imageFreshnessKey(const ImageKey& sourceDigest, Dialect dialect, uint32_t options,
                           const ImageKey& compilerDigest);
std::string imageCachePath(const ImageKey& freshnessKey);

std::string hexOf(const ImageKey& key);

// The directory with its parents, each new one private (0700); false with
// errno when one cannot be made.
bool makePrivateDirs(const std::string& dir);
// Writes bytes to a private temporary beside `path` and renames it into
// place; the reason of a failure, else "".
std::string writeFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace ombrix
