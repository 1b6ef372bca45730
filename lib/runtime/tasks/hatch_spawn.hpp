// Hatching into child processes: the hatchling re-runs the main program on
// the recorded program files with DK_HATCH_* settings in its environment and
// talks to its parent over the pipes of a coprocess.
#pragma once

#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// The text quoted for a shell command line.
std::string hatchShellQuote(const std::string& s);
// The recorded program files, in order.
std::vector<std::string> hatchSources();
// The coprocess token of a new hatchling; a TaskError when no program file
// is recorded or the child cannot start.
AwkValue dkHatchSpawn(const std::string& name, const std::vector<std::string>& args, bool isFn);
AwkValue dkHatchActorSpawn(const std::string& ns, const std::string& name,
                           const std::string& mailbox, const std::string& registry);

// Compiled programs: the worker function a hatch thread runs, with the
// hatched name, its arguments and whether it is a function; its status.
using CompiledHatchEntry = int64_t (*)(const std::string& name, const std::vector<AwkValue>& args,
                                       bool isFn);
// The thread handle of a new worker running entry, or 0 without an entry.
// The first call registers an exit procedure that shuts the carrier down.
AwkValue dkHatchSpawnThread(const std::string& name, const std::vector<AwkValue>& args, bool isFn,
                            CompiledHatchEntry entry);
// The thread handle of a worker for a name the program does not define: it
// fails naming it, and the hatcher's receive reports that.
AwkValue dkHatchSpawnThreadMissing(const std::string& name, bool isFn);

}  // namespace ombrix
