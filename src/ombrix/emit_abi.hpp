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
// The output base: -o without its first matching suffix (".abi.json", ".h",
// for a library ".c", then ".drk", ".awk"), else the first program file
// without its extension; empty without either.
std::string emitBasePath(const CliOptions& o, bool library);
// The file-name part of the base, or "a" when it is empty.
std::string abiLibraryName(const std::string& base);

}  // namespace ombrix
