// Compiling and loading units: the C text is written into the work
// directory, an outside compiler builds it into a shared object in a child
// process (never waited for unless asked), and the object is opened with
// dlopen. A failing compiler is followed by the next one of its chain
// (tcc, cc, gcc); any failure is silent and keeps the code on tier 1.
#pragma once

#include <string>
#include <vector>

namespace ombrix {

struct PendingCompile {
  int pid = -1;
  // cPath holds the unit's source: its .nim file when built by nim.
  // logPath is empty (output to /dev/null) unless debugging.
  std::string cPath, soPath, logPath;
  bool useC = true;
  bool libm = true;        // the unit calls into the maths library: its link names it
  std::string nimCache;    // the nim build's own cache, inside the work directory
  int compiler = 0;        // index into kJitCompilers of the running attempt
  int linking = 0;         // the link step of a tcc object: 0 none, 1 ld, 2 cc
  std::vector<int> chain;  // compilers still to try
  bool failed = false;
  bool finished = false;
};

// Writes the text to `<dir>/<base>.c` and starts its compile; false (with
// nothing left behind) when there is no work directory or nothing starts.
bool startJitCompile(const std::string& cText, const std::string& base, PendingCompile& out,
                     bool traceLaunch = true);
// The fallback route: writes `<dir>/<base>.nim` and starts `nim` on it, its
// cache in `<dir>/<base>.nimcache`; false (nothing left behind) when there
// is no work directory or nim does not start.
bool startJitNimCompile(const std::string& nimText, const std::string& base,
                        const std::string& unitName, PendingCompile& out);
// Advances the compile without blocking; true once it has finished (see
// `failed`).
bool pollJitCompile(PendingCompile& pc);
// Blocks until the compile has finished.
void waitJitCompile(PendingCompile& pc);
// Opens the finished object and looks the symbol up; nil on any failure.
// The unit's files are removed either way (the source and log are kept
// under OMBRIX_JIT_DEBUG). `lib` receives the handle.
void* loadJitUnit(PendingCompile& pc, const char* symbol, void*& lib);
// Stops a running compile at exit, in two halves so that the compilers
// die while the rest of the exit goes on: the first kills the compiler
// (never waiting for its own exit work) and removes the unit's files, the
// second reaps it and removes any file it made meanwhile.
void killPendingCompile(PendingCompile& pc) noexcept;
void reapKilledCompile(PendingCompile& pc) noexcept;

}  // namespace ombrix
