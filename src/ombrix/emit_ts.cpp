// --emit-ts: generateTs with the command line's settings, refusals reported
// once as "ombrix: --emit-ts: " and the reason.
#include "emit_ts.hpp"

#include "emit_c.hpp"

#include <string>

#include "codegen/ts/generate_ts.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

void emitTsAction(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  std::string host = o.tsTarget.empty() ? "bun" : o.tsTarget;
  std::string text;
  try {
    text = generateTs(ctx.program.get(), host, o.fs, ctx.analysis, o.assigns, o.dialect);
  } catch (const TsEmitError& e) {
    std::string msg = e.what();
    if (msg.rfind("--emit-ts: ", 0) == 0) msg = msg.substr(11);
    writeStderrQuiet("ombrix: --emit-ts: " + msg + "\n");
    ombrixExitProcess(2);
  }
  writeEmittedText(o.outFile, text);
}

}  // namespace ombrix
