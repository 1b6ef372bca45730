// The JIT's process-wide pieces: its settings (read once when it is
// installed), its trace lines, the choice of C compiler, and its private
// work directory with the removal that runs at exit and on fatal signals.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct Node;

struct JitSettings {
  bool debug = false;    // OMBRIX_JIT_DEBUG: "[JIT DEBUG] " lines, files kept
  bool verbose = false;  // OMBRIX_JIT_VERBOSE or debug: "[JIT] ", "[JIT-C] " lines
  bool eager = false;    // OMBRIX_JIT_EAGER: every compile waited for, no estimates
  bool cUnits = true;    // OMBRIX_JIT_C not "0"
  int compiler = -1;     // index into kJitCompilers; -1 until jitCompiler() looks
  std::string opt = "-O0";
  long minRecords = 1500000;
  long loopSlice = 100000;
  std::string logPath;  // OMBRIX_JIT_LOG: trace lines appended there
};

// "gcc", "tcc", "cc", "clang".
extern const char* const kJitCompilers[4];

JitSettings& jitSettings();
// The full path of a compiler or linker: the name itself when it holds a
// slash, else the first regular executable file of that name on PATH; empty
// when there is none. Looked up once per name and PATH.
const std::string& jitToolPath(const std::string& name);
// The compiler OMBRIX_JIT_CC names, else tcc, cc or gcc, whichever is on
// PATH first in that order.
int jitCompiler() noexcept;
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

// The monotonic clock, in nanoseconds.
int64_t jitNowNanos() noexcept;
// How long a loop runs on the VM before its compile starts: about what the
// chosen compiler takes for a unit, so that a loop too short to repay a
// compile costs none.
int64_t jitWarmNanos() noexcept;

// "@[" + quoted names joined with ", " + "]".
std::string jitNameList(const std::vector<std::string>& names);

// The work directory: created with mkdtemp on first use, mode 0700; empty
// when it cannot be made (then no unit is compiled). Its first creation
// installs the removal for signals left at their default action.
const std::string& jitTempDir();
// Removes the work directory (unless debugging) with what it holds.
void removeJitTempDir() noexcept;
// Removes it only if it is empty (one rmdir).
void removeEmptyJitTempDir() noexcept;
// True once the directory has been removed.
bool jitTempDirGone() noexcept;
// The next unit number (shared by every kind of unit in the process).
long nextJitUnitNumber() noexcept;

// Removes what lies at the path, a directory with its contents, following
// no link; allocates nothing, so a signal handler may call it.
void removeTreeNoFollow(const char* path) noexcept;

// A hot function that waits (to have run long enough, or for its compile)
// takes the interpreter's short routes meanwhile: its note in
// `Interp::plainFunctions`. The SIGCHLD handler clears the registered
// notes, so that the next call comes back to the function hook; SIGCHLD
// comes when a compiler ends, or from the wake-up timer. False when
// SIGCHLD has another owner (a signal rule, or ignored): the note is not
// to be made. The handler is there only while a note is registered.
bool jitNoteUntilChildExit(const Node** slot) noexcept;
void jitForgetChildNote(const Node** slot) noexcept;
// Arms the wake-up timer to raise SIGCHLD in `nanos` (sooner when it is
// already set to fire sooner); false when no timer can be made.
bool jitArmWakeup(int64_t nanos) noexcept;

// Blocks, for its lifetime, the signals the removal handler may own: one
// arriving between making a directory or a child and noting it for
// removal is taken once the note is made.
class JitSignalHold {
 public:
  JitSignalHold() noexcept;
  ~JitSignalHold();
  JitSignalHold(const JitSignalHold&) = delete;
  JitSignalHold& operator=(const JitSignalHold&) = delete;

 private:
  sigset_t old_;
};

// Compiler process groups the fatal-signal removal kills first.
void noteJitChild(int pid) noexcept;
void forgetJitChild(int pid) noexcept;

}  // namespace ombrix
