// --target wasm32-wasi: the program's C compiled with the small WebAssembly
// runtime into a module, or written as C, or bundled with a build script
// when no WebAssembly compiler is found.
#pragma once

#include <string>

#include "pipeline.hpp"

namespace ombrix {

[[noreturn]] void wasmBuildAction(const PipelineContext& ctx);
std::string findRuntimeDir();
std::string findWasiCompiler(const std::string& target);
// The first runtime function the unit's program part calls that the
// single-file runtime does not define; "" when it defines them all. A
// runtime function is one named ombrix_..., or one the runtime header
// declares extern, whatever its name.
std::string missingRuntimeFunction(const std::string& unit, const std::string& runtimeText,
                                   const std::string& headerText);
// Whether the unit's program part prints or writes to a command (`|`).
bool writesToCommand(const std::string& unit);
// The text of argument k (from 0) of the call whose "(" is at open, blanks
// trimmed; "" when the call has fewer.
std::string callArgument(const std::string& text, size_t open, int k);

}  // namespace ombrix
