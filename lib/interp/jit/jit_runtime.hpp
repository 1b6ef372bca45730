// The JIT's process-wide pieces: its settings (read once when it is
// installed), its trace lines, the choice of C compiler, and its private
// work directory with the removal that runs at exit and on fatal signals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct JitSettings {
  bool debug = false;    // OMBRIX_JIT_DEBUG: "[JIT DEBUG] " lines, files kept
  bool verbose = false;  // OMBRIX_JIT_VERBOSE or debug: "[JIT] ", "[JIT-C] " lines
  bool eager = false;    // OMBRIX_JIT_EAGER: every compile waited for, no estimates
  bool cUnits = true;    // OMBRIX_JIT_C not "0"
  int compiler = 1;      // index into kJitCompilers
  std::string opt = "-O0";
  long minRecords = 1500000;
  long loopSlice = 100000;
  std::string logPath;  // OMBRIX_JIT_LOG: trace lines appended there
};

// "gcc", "tcc", "cc", "clang".
extern const char* const kJitCompilers[4];

JitSettings& jitSettings();
// Reads every setting from the environment (DORRIK_ form first).
void loadJitSettings();
inline bool jitVerbose() { return jitSettings().verbose; }
inline bool jitDebug() { return jitSettings().debug; }

// One trace line (a newline is added), to standard error or the log file.
void jitTrace(std::string_view line);
inline void jitTraceVerbose(std::string_view line) {
  if (jitVerbose()) jitTrace(line);
}
inline void jitTraceDebug(std::string_view line) {
  if (jitDebug()) jitTrace(line);
}

// "@[" + quoted names joined with ", " + "]".
std::string jitNameList(const std::vector<std::string>& names);

// The work directory: created with mkdtemp on first use, mode 0700; empty
// when it cannot be made (then no unit is compiled). Its first creation
// installs the removal for signals left at their default action.
const std::string& jitTempDir();
// Removes the work directory (unless debugging) with what it holds.
void removeJitTempDir() noexcept;
// The next unit number (shared by every kind of unit in the process).
long nextJitUnitNumber() noexcept;

// Removes what lies at the path, a directory with its contents, following
// no link; allocates nothing, so a signal handler may call it.
void removeTreeNoFollow(const char* path) noexcept;

// Compiler process groups the fatal-signal removal kills first.
void noteJitChild(int pid) noexcept;
void forgetJitChild(int pid) noexcept;

}  // namespace ombrix
