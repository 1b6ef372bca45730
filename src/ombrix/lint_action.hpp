// The check and repair actions of the pipeline: the lint report and the safe
// fixes of --lint, --fix and --fix-stdout, the copy-on-write advisory and
// gate of every dorrik run, and the misuse checks of --mutate.
#pragma once

#include "frontend/tree/node.hpp"
#include "pipeline.hpp"

namespace ombrix {

// An unanalysed tree of the program for the lint rules: a copy of the
// pristine parse, else a new parse of the text (nil when it fails).
NodeRef programForLint(const PipelineContext& ctx);

// --lint: reports; ends the process with 1 on lint errors, else returns so
// that the later actions run. --fix / --fix-stdout: applies the safe fixes,
// re-parses, writes, ends.
void applyFixes(PipelineContext& ctx);

// The advisory (warnings of cow-mutation-callsite, sets cowClean) and the
// gate under --cow-mutation=error (refuses the run on any lint error).
void checkCowMutationPolicy(PipelineContext& ctx);

}  // namespace ombrix
