// The Nim-AOT build: a generated Nim module built into an executable by the
// outside `nim`, in a private work directory, under an exclusive lock on
// the Nim cache it shares with other builds.
#pragma once

#include <string>

namespace ombrix {

struct NimAotResult {
  bool ok = false;
  std::string output;    // the compiler's output, or why the build stopped
  std::string nimcache;  // the Nim cache used; empty when none was chosen
};

// DORRIK_NIMCACHE/OMBRIX_NIMCACHE, else empty when the shared cache is
// switched off, else the cache home's dorrik/nimcache-linux-amd64-<suffix>.
std::string nimcacheDir(const std::string& suffix);

NimAotResult nimAotCompile(const std::string& nimSource, const std::string& outFile,
                           const std::string& nimcacheOverride, bool fast, bool threads);

}  // namespace ombrix
