// compileOrRun and the auto-AOT decision. The native build driver is a later
// subsystem: until it exists the auto-AOT offer finds no runtime to build
// with and declines, and the interpreter runs the program.
#include "default_action.hpp"

#include "frontend/infer/analysis_switches.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_walk.hpp"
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

// The native build of an emitted C program: needs the C emitter and the
// runtime archive, neither of which this build carries yet.
void buildEmitC(const std::string& /*programKey*/) {}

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

std::string autoAotProgramKey(const std::string& sourceKey, Dialect dialect,
                              const std::string& fieldSep, bool rawArgs,
                              const std::vector<std::pair<std::string, std::string>>& assigns) {
  std::string key = sourceKey;
  key += '\0';
  key += "dialect=";
  key += dialectName(dialect);
  key += '\0';
  key += "FS=" + fieldSep;
  key += '\0';
  key += rawArgs ? "rawArgs=true" : "rawArgs=false";
  for (const auto& [name, value] : assigns) {
    key += '\0';
    key += "-v=" + name + "=" + value;
  }
  // The build compiles the analysed program: other analysis settings make
  // another executable.
  if (std::string switches = analysisSwitchesKey(); !switches.empty()) {
    key += '\0';
    key += "analysis=" + switches;
  }
  return key;
}

void tryAutoAot(const Node* program, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& sourceKey,
                bool /*release*/, bool /*fastCompile*/, bool rawArgs) {
  if (envWithFallback("DORRIK_NO_AUTOAOT", "OMBRIX_NO_AUTOAOT", "") == "1") return;
  if (!isNonTrivialProgram(program, operands.size())) return;
  buildEmitC(autoAotProgramKey(sourceKey, dialect, fieldSep, rawArgs, assigns));
}

void compileOrRun(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  bool compileToBinary = o.compile || (ctx.mode == fmCompiler && !endsWith(o.outFile, ".nim"));
  bool runBranch = !compileToBinary && o.outFile.empty() && !o.lint && o.dumpMode.empty();
  if (runBranch) {
    std::string sourceKey = ctx.programText;
    sourceKey += '\0';
    sourceKey += "main=" + ctx.programFile;
    for (const std::string& f : o.progFiles) {
      sourceKey += '\0';
      sourceKey += "file=" + f;
    }
    tryAutoAot(ctx.program.get(), o.fs, o.assigns, o.dialect, o.operands, sourceKey, o.release,
               o.fastCompile, ctx.rawArgs);
    runInterpreted(ctx.program, ctx.analysis, o, ctx.rawArgs);
  }
  writeStderrQuiet(std::string("ombrix: ") + (compileToBinary ? "--compile" : "-o") +
                   ": the Nim code generator is not available yet\n");
  ombrixExitProcess(2);
}

}  // namespace ombrix
