// `--mutate`: the misuse checks, then mutation testing of the test suite.
#pragma once

#include "pipeline.hpp"

namespace ombrix {

// Ends the process: status 2 on a misuse, else what mutation testing gives.
[[noreturn]] void runMutateAction(PipelineContext& ctx);

}  // namespace ombrix
