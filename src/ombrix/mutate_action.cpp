// `--mutate` runs only interpreted and only in test mode; everything else is
// mutation testing's own (lib/tools/mutate).
#include "mutate_action.hpp"

#include "runtime/system/os_utils.hpp"
#include "tools/mutate/mutation.hpp"

namespace ombrix {

void runMutateAction(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  const char* misuse = nullptr;
  if (o.emitC || o.emitCReactor)
    misuse = "ombrix: --mutate is interp-only; cannot be used with --emit-c\n";
  else if (!o.outFile.empty())
    misuse = "ombrix: --mutate is interp-only; cannot be used with -o / AOT compilation\n";
  else if (!o.test)
    misuse =
        "ombrix: --mutate requires test mode (run via `ombrix test --mutate` or `--test "
        "--mutate`)\n";
  if (misuse) {
    writeStderrQuiet(misuse);
    ombrixExitProcess(2);
  }
  MutationInputs in;
  in.program = ctx.program;
  in.analysis = &ctx.analysis;
  in.operands = o.operands;
  in.dialect = o.dialect;
  in.rawArgs = ctx.rawArgs;
  in.fs = o.fs;
  in.assigns = o.assigns;
  in.progFiles = o.progFiles;
  // The test tool's code carries its own file name (kTallySourceName) and
  // the program's the lines of its file.
  in.preludeLines = 0;
  runMutationTesting(in);
}

}  // namespace ombrix
