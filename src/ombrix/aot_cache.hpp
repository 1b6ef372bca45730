// The native build cache: its directory, the digests of large files kept
// there by file identity, the texts of the two keys, the checks an entry
// passes before it is used, and stores that appear whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "runtime/crypto/sha256.hpp"

namespace ombrix {

// $XDG_CACHE_HOME/ombrix/aot, else $HOME/.cache/ombrix/aot; empty when
// neither is set.
std::string aotCacheDirectory();
// Creates the directory and its missing parents; true when it exists.
bool makeDirectories(const std::string& dir);

std::string hexOf(const uint8_t* bytes, size_t n);
// The SHA-256 of the text in upper-case digits: the cache names its entries so.
std::string upperSha256(std::string_view text);
// The SHA-256 of a file's bytes in hex, kept in `cacheDir` under the file's
// identity (device, inode, size, modification time in ns), so that a file
// is read and hashed once while it stays the same file. Empty when the file
// cannot be read. Without a cache directory nothing is kept.
std::string fileDigest(const std::string& cacheDir, const std::string& path);

// The program's part of the C key: the source key (program text and file
// names), then the dialect, -F, the raw-arguments flag and each -v in order.
std::string autoAotProgramKey(const std::string& sourceKey, Dialect dialect,
                              const std::string& fieldSep, bool rawArgs,
                              const std::vector<std::pair<std::string, std::string>>& assigns);

// What the C entry's key covers besides the program key.
struct CKeyParts {
  std::string programKey;  // sources, dialect, -F, raw arguments, -v
  // Every file the front end read, with its SHA-256 in hex.
  std::vector<std::pair<std::string, std::string>> sourceDigests;
  std::string analysisSwitches;  // the analysis switches that depart from their defaults
  // The emitter's own switches, "NAME=value" each.
  std::vector<std::string> emitterSwitches;
  std::string stacklessMode;
  bool trace = false;
  std::string selfDigest;  // of the running ombrix
};
std::string cKeyText(const CKeyParts& parts);

struct ExecutableKeyParts {
  std::string cTextDigest;       // the C text's, as its entry names it
  std::string compiler;          // the command as chosen
  std::string compilerIdentity;  // the command and its file's digest
  std::string flags;             // optimisation and tier flags
  std::string linkLine;          // how the executable is linked
  std::string archive;           // path of the runtime archive
  std::string archiveDigest;
};
std::string executableKeyText(const ExecutableKeyParts& parts);

// A C entry is the generated text under a first line naming the entry's key
// and the text's digest: a foreign, stale or damaged entry reads as absent.
// The text is hashed on its first read only; later reads of the same file
// (same device, inode, size and time) find the checked digest memoised
// beside it. textDigest, when given, receives the digest.
std::string cEntryText(const std::string& keyHex, std::string_view cText);
bool readCEntry(const std::string& path, const std::string& keyHex, std::string& cText,
                std::string* textDigest = nullptr);

// What a build asks of a C entry's text besides its digest: its size, its
// largest function, whether it calls the TLS layer, whether it has
// thread-local storage.
struct CUnitFacts {
  size_t bytes = 0;
  size_t largestFunction = 0;
  bool needsTls = false;
  bool threadLocal = false;
};
using CUnitFactsOf = CUnitFacts (*)(std::string_view cText);
// The entry's digest and facts. A cached start reads only the entry's first
// line when the memo of the same file holds both; otherwise the entry is
// read and checked as readCEntry does, and the facts taken by factsOf are
// kept with the digest.
bool readCEntryFacts(const std::string& path, const std::string& keyHex, CUnitFactsOf factsOf,
                     std::string& textDigest, CUnitFacts& facts);

// An executable entry is used only when it is still the file its record
// (beside it, ".sum") names: the same device, inode, size, modification and
// change times as when it was stored, or else the same SHA-256 digest of its
// bytes.
std::string executableRecordPath(const std::string& entryPath);
// Moves the linked ELF file `temp` onto the entry and records its digest and
// identity; false when it is no ELF file or cannot be stored.
bool storeExecutableEntry(const std::string& dir, const std::string& temp,
                          const std::string& entryPath);
bool executableEntryTrusted(const std::string& entryPath);

// Writes `text` to a mkstemp temporary in `dir` and renames it onto
// `target` (mode applied first); true when the target now holds it.
bool storeFileAtomic(const std::string& dir, const std::string& target, std::string_view text,
                     unsigned mode);
// A new empty file named prefix + random + suffix in `dir` (mkstemps);
// empty when none can be made.
std::string makeTempFile(const std::string& dir, const std::string& prefix,
                         const std::string& suffix);

}  // namespace ombrix
