// The unit is handed to the generator as a program of one BEGIN rule whose
// action is the unit's code; its variables are the program's scalar
// globals, which the entry copies in from the float64 slots and back.
#include "interp/jit/jit_nim.hpp"

#include <unistd.h>

#include <exception>

#include "codegen/nim/nim_gen.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/jit/jit_runtime.hpp"

namespace ombrix {

std::string jitNimUnitText(Node* unit, const std::vector<std::string>& varNames,
                           const std::vector<int64_t>& fieldNums, bool usesNF,
                           const std::vector<std::string>& arrNames,
                           const std::vector<std::string>& intNames) {
  NodeList items;
  items.push_back(
      newRule(newPatBegin(unit->line, unit->col, false), NodeRef(unit), unit->line, unit->col));
  NodeRef program = newProgram(std::move(items));
  AnalysisResult analysis;
  for (const std::string& n : varNames) analysis.globals[n].kind = vkScalar;
  // The arrays live in the buffers alone: the module declares none of its
  // own, which its runtime copy, never started, could not make.
  NimGenInputs in;
  in.dialect = dlPosix2018;
  in.ffiMode = fmDirect;
  in.jitVarNames = varNames;
  in.jitFieldNums = fieldNums;
  in.jitUsesNF = usesNF;
  in.jitArrNames = arrNames;
  in.jitIntNames = intNames;
  try {
    return generateNim(program.get(), analysis, in);
  } catch (const std::exception& e) {
    jitTraceDebug(std::string("[JIT DEBUG] Nim unit refused: ") + e.what());
    return {};
  }
}

bool startJitNimRoute(Node* unit, const std::vector<std::string>& varNames,
                      const std::vector<int64_t>& fieldNums, bool usesNF,
                      const std::vector<std::string>& arrNames,
                      const std::vector<std::string>& intNames, PendingCompile& out) {
  std::string text = jitNimUnitText(unit, varNames, fieldNums, usesNF, arrNames, intNames);
  return !text.empty() && startJitNimText(text, out);
}

bool startJitNimText(const std::string& text, PendingCompile& out) {
  const long n = nextJitUnitNumber();
  const std::string unitName =
      "ombrixJit" + std::to_string(long(::getpid())) + "_" + std::to_string(n);
  return startJitNimCompile(text, "jit_" + std::to_string(n), unitName, out);
}

}  // namespace ombrix
