// The executable a hatchling runs when the user names no runner. A
// compiled program is not the toolchain, so it cannot start itself as the
// interpreter: it starts the toolchain that ran it, or "ombrix" on PATH.
#pragma once

#include <string>

namespace ombrix {

// The variable through which the toolchain that runs a compiled program in
// its own place names itself to that program.
inline constexpr const char* kHatchDriverVar = "OMBRIX_AOT_DRIVER";

// Takes the toolchain named in kHatchDriverVar as the hatch runner, else
// "ombrix" found on PATH, and removes the variable, so that neither the
// program's ENVIRON nor its children see it. Called once, by a compiled
// program's main before anything else runs.
void hatchAdoptDriverRunner();

// The executable a hatch starts with --interp when no runner is set: this
// one, unless hatchAdoptDriverRunner chose another.
std::string hatchDefaultRunner();

}  // namespace ombrix
