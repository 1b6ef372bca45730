// The --emit-ts action: the analysed program as one TypeScript module for
// the --ts-target host, on standard output or in the output file.
#pragma once

#include "pipeline.hpp"

namespace ombrix {

// Writes the module and ends the process: 0, or 2 with the emitter's refusal.
[[noreturn]] void emitTsAction(const PipelineContext& ctx);

}  // namespace ombrix
