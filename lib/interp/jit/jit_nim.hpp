// The fallback route of units the C route cannot take (record units that
// read fields, code the C emitter refuses, OMBRIX_JIT_C=0): the Nim
// generator writes the unit as a module with an exported entry, and `nim`
// builds it into a shared library in the work directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/jit/jit_compile.hpp"

namespace ombrix {

// The unit's module text for `unit` run as a BEGIN action over the slots
// given; empty when the generator refuses it.
std::string jitNimUnitText(Node* unit, const std::vector<std::string>& varNames,
                           const std::vector<int64_t>& fieldNums, bool usesNF,
                           const std::vector<std::string>& arrNames,
                           const std::vector<std::string>& intNames);

// Starts the build of a unit's module text under the next unit number.
bool startJitNimText(const std::string& text, PendingCompile& out);

// About what nim takes to build a unit: a loop runs this long on the VM
// before its Nim unit's compile starts.
inline constexpr int64_t kJitNimWarmNanos = 2000000000;

// Generates and starts the unit's build; false, silently, when the route
// cannot take it (a generator refusal, no work directory, no `nim`).
bool startJitNimRoute(Node* unit, const std::vector<std::string>& varNames,
                      const std::vector<int64_t>& fieldNums, bool usesNF,
                      const std::vector<std::string>& arrNames,
                      const std::vector<std::string>& intNames, PendingCompile& out);

}  // namespace ombrix
