// compileOrRun and the auto-AOT decision: a non-trivial program is offered
// to the native build (aot_build), which replaces the process or returns,
// and the interpreter runs what it returns with.
#include "default_action.hpp"

#include "aot_build.hpp"
#include "aot_cache.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/comptime/comptime.hpp"
#include "interp_run.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool isDecisive(const Node* n) {
  switch (n->kind()) {
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
      return true;
    case nkRule: {
      const Node* pat = n->rulePattern().get();
      return pat != nullptr && pat->kind() != nkPatBegin && pat->kind() != nkPatEnd;
    }
    default:
      return false;
  }
}

}  // namespace

bool isNonTrivialProgram(const Node* program, size_t operandCount) {
  if (operandCount > 0) return true;
  if (program == nullptr) return false;
  if (isDecisive(program)) return true;
  // Explicit work stack: a long statement chain must not recurse deeply.
  std::vector<const Node*> stack{program};
  bool found = false;
  while (!stack.empty() && !found) {
    const Node* n = stack.back();
    stack.pop_back();
    forEachChild(n, [&](const Node* c) {
      if (c == nullptr || found) return;
      if (isDecisive(c)) {
        found = true;
        return;
      }
      stack.push_back(c);
    });
  }
  return found;
}

void tryAutoAot(const Node* program, const AnalysisResult& analysis, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& sourceKey,
                bool release, bool fastCompile, bool rawArgs) {
  if (envWithFallback("DORRIK_NO_AUTOAOT", "OMBRIX_NO_AUTOAOT", "") == "1") {
    aotLog("declined", "", "auto-AOT is switched off");
    return;
  }
  // Forced, every program is offered: the tests run trivial ones natively.
  const bool forced = envWithFallback("DORRIK_AOT_FORCE", "OMBRIX_AOT_FORCE", "") == "1";
  if (!forced && !isNonTrivialProgram(program, operands.size())) {
    aotLog("declined", "", "trivial program");
    return;
  }
  // What compile-time code read (the environment, a file, a command, the
  // clock) is folded into the program but in no key: never cache such a build.
  if (comptimeReachedOutside()) {
    aotLog("declined", "", "compile-time code read outside input");
    return;
  }
  buildEmitC(program, analysis, fieldSep, assigns, dialect, operands,
             autoAotProgramKey(sourceKey, dialect, fieldSep, rawArgs, assigns), release,
             fastCompile, rawArgs);
}

void compileOrRun(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  bool compileToBinary = o.compile || (ctx.mode == fmCompiler && !endsWith(o.outFile, ".nim"));
  // --dump-mode belongs to the REPL: without it the program runs.
  bool runBranch =
      !compileToBinary && o.outFile.empty() && !o.lint && (o.dumpMode.empty() || !o.repl);
  if (runBranch) {
    std::string sourceKey = ctx.programText;
    sourceKey += '\0';
    sourceKey += "main=" + ctx.programFile;
    for (const std::string& f : o.progFiles) {
      sourceKey += '\0';
      sourceKey += "file=" + f;
    }
    tryAutoAot(ctx.program.get(), ctx.analysis, o.fs, o.assigns, o.dialect, o.operands, sourceKey,
               o.release, o.fastCompile, ctx.rawArgs);
    runInterpreted(ctx.program, ctx.analysis, o, ctx.rawArgs);
  }
  writeStderrQuiet(std::string("ombrix: ") + (compileToBinary ? "--compile" : "-o") +
                   ": the Nim code generator is not available yet\n");
  ombrixExitProcess(2);
}

}  // namespace ombrix
