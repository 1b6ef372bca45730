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
// The coprocess token of a new hatchling, or 0 when no program file is
// recorded (the reason is written to standard error).
AwkValue dkHatchSpawn(const std::string& name, const std::vector<std::string>& args, bool isFn);
AwkValue dkHatchActorSpawn(const std::string& ns, const std::string& name,
                           const std::string& mailbox, const std::string& registry);

}  // namespace ombrix
