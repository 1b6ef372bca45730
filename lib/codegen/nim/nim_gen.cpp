// generateNim: the context, the pre-passes, then each section writer in the
// module's fixed order; lambda procedures are placed last at their marks.
#include "codegen/nim/nim_gen.hpp"

#include <cstdlib>

#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/yield_analysis.hpp"

#ifndef OMBRIX_NIM_RUNTIME_DIR
#define OMBRIX_NIM_RUNTIME_DIR "lib/runtime"
#endif

namespace ombrix {

const char* nimRuntimeDir() { return OMBRIX_NIM_RUNTIME_DIR; }

bool traceEnabled() {
  for (const char* name : {"OMBRIX_TRACE", "DORRIK_TRACE"}) {
    const char* v = std::getenv(name);
    if (v && std::string_view(v) == "1") return true;
  }
  return false;
}

std::string generateNim(const Node* program, const AnalysisResult& analysis,
                        const NimGenInputs& in) {
  if (usesCoop(program)) throw CodegenError("the Nim back end does not lower coop coroutines yet");
  // A JIT unit may call only entries that need no run state; its route is
  // not built yet.
  if (!in.jitVarNames.empty() || !in.jitFieldNums.empty() || in.jitUsesNF)
    throw CodegenError("the Nim back end does not build JIT units yet; run with --interp");
  CodegenCtx ctx;
  ctx.analysis = analysis;
  ctx.dialect = in.dialect;
  ctx.ffiMode = in.ffiMode;
  ctx.traceProbes = traceEnabled();
  prepareContext(ctx, program, in.jitFieldNums, in.jitUsesNF, in.jitArrName);
  Lines finalLines, fieldLines;
  registerStructs(ctx, program, finalLines, fieldLines);
  std::vector<std::string> flags = rangeFlagNames(program);
  std::vector<std::pair<std::string, int64_t>> regexes = collectHoistedRegexes(program);
  // The hoisted names are taken before any global's, so a user global re0
  // cannot collide with them.
  for (size_t i = 0; i < regexes.size(); ++i) {
    std::string n = std::to_string(i);
    ctx.hoistedRegexes.emplace_back(regexes[i].first, uniqueNimIdent(ctx, "g",
                                                                     "\x1e"
                                                                     "regex" +
                                                                         n,
                                                                     "g_re" + n));
  }

  Lines out;
  emitHeader(ctx, program, out);
  emitSourceLines(ctx, in.programSource, out);
  emitSpecials(ctx, out);
  emitPrelude(ctx, in.dialect, flags, out);
  genGlobalsSection(ctx, program, in.rawArgs, out);
  genArgvPrelude(ctx, program, out);
  genRegexGlobals(ctx, regexes, out);
  genExternDecls(ctx, program, out);
  genForwardDecls(ctx, program, out);
  size_t posA = out.size();
  genFunctionDefs(ctx, program, out);
  genHatchWorkers(ctx, program, out);
  size_t posB = out.size();
  if (ctx.hasSignals) {
    genSignalSection(ctx, program, out);
    out.push_back("");
  }
  genRunPhases(ctx, program, in.assigns, flags, out);
  if (!in.jitVarNames.empty()) {
    out.push_back("");
    genJitEntry(ctx, in.jitVarNames, out);
  } else {
    genMain(ctx, program, hasMainRules(program), in.fs, in.progFiles, finalLines, fieldLines, out);
  }
  if (!ctx.lambdaProcDefs.empty()) {
    Lines defs;
    for (const std::string& d : ctx.lambdaProcDefs) {
      defs.push_back(d);
      defs.push_back("");
    }
    out.insert(out.begin() + long(posB), defs.begin(), defs.end());
    Lines sigs = ctx.lambdaProcSigs;
    sigs.push_back("");
    out.insert(out.begin() + long(posA), sigs.begin(), sigs.end());
  }
  return joinLines(out);
}

}  // namespace ombrix
