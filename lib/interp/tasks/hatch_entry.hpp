// The entry points of a process that runs a program in a role other than a
// plain run: a hatched child (DK_HATCH_FN / DK_HATCH_NAMESPACE) and an actor
// over standard input and output (--actor, --actor-json).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

// What this process was started to run, read from the environment; the
// DK_HATCH_* settings are removed once read (before ENVIRON is filled), so
// commands the child runs do not hatch again.
struct HatchRole {
  std::string fn, ns, actorNs;
  std::vector<std::string> args;
};
HatchRole takeHatchRole();
// The status of the entry the options and the role pick, or nothing for an
// ordinary run.
std::optional<int64_t> runHatchedEntry(Interp& ip, const HatchRole& role, bool actor,
                                       bool actorJson);

}  // namespace ombrix
