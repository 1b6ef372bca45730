// The entry of the C emitter: one parsed program and its analysis to one C
// translation unit that links against libombrix_rt.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codegen/c/cemit_error.hpp"
#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The whole C unit; raises CEmitUnsupported for a program it refuses and
// writes nothing to any stream. One run at a time in a process (it takes a
// lock). analysis is read only: the run works on its own copy.
std::string generateC(const Node* program, const AnalysisResult& analysis, bool reactor,
                      bool strictParagraphSplit, const std::vector<std::string>& programSources,
                      const std::string& fieldSep,
                      const std::vector<std::pair<std::string, std::string>>& cliAssigns,
                      Dialect dialect, const std::vector<std::string>& wasmExportSpecs,
                      bool rawArgs);

// The unit carries trace probes: OMBRIX_TRACE or DORRIK_TRACE is "1", or
// this is the traced build.
bool cemitTraceOn();

// The default run (auto-AOT, not forced) sets this around its build: there
// the emitter refuses the forms the interpreter runs several times faster,
// so the program runs interpreted. --emit-c and forced runs never set it.
void setCEmitForDefaultRun(bool on);
bool cemitForDefaultRun();

// The default run sets this around its build when none of the run's
// operands is a name=value assignment (its build key says so): then only a
// program that changes ARGV could assign a global from outside, and the
// other programs keep their numeric globals in C doubles even while they
// read records.
void setCEmitOperandsAssignFree(bool on);
bool cemitOperandsAssignFree();

// The line between the declaration block and the program's own code.
inline constexpr const char* kProgramPartMark = "/* program */\n";

// The built-ins the C emitter lowers.
const std::vector<std::string>& cemitSupportedBuiltins();
// Checks that list against the built-in registry once; raises on drift.
void cemitModuleInit();

}  // namespace ombrix
