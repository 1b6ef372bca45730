// The --emit-c and --emit-c-reactor actions: the analysed program as one C
// unit, on standard output or in the -o file.
#pragma once

#include <string>

#include "pipeline.hpp"

namespace ombrix {

// Writes the unit and ends the process: 0, or 2 with the emitter's refusal.
[[noreturn]] void emitCAction(const PipelineContext& ctx);

// Writes emitted text to outFile (standard output when empty) and ends the
// process: 0, or 2 with the reason when it cannot be written.
[[noreturn]] void writeEmittedText(const std::string& outFile, const std::string& unit);

// A program file's path made absolute against the current directory: the
// emitted program reads its files at run time wherever it is started.
std::string absoluteProgramPath(const std::string& path);

}  // namespace ombrix
