// --emit-abi: the C-ABI description and header of the exported functions.
#pragma once

#include "pipeline.hpp"

namespace ombrix {

// Writes the .abi.json and .h texts and ends the process: 0, or 2 with the
// refusal of the first export that has no C mapping.
[[noreturn]] void emitAbiAction(const PipelineContext& ctx);
// --emit-lib: the reactor unit with the typed shim, its header and its
// description, written beside the output base.
[[noreturn]] void emitLibAction(const PipelineContext& ctx);
// The library name: the base name of -o, else of the first program file,
// without its extension; "a" without either.
std::string abiLibraryName(const CliOptions& o);

}  // namespace ombrix
