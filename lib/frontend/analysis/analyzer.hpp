// The analysis driver: `analyze` runs every analysis pass over a prepared
// program in one fixed order and fills the AnalysisResult; also the
// tail-call marker and the read-only queries the interpreter and back ends ask.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

// Whether analyzeCore first tries speculative call specialisation. The main
// pipeline sets it just before it calls analyze; false at start-up.
extern bool speculativeSpecialisation;
// Whether analyze passes over the analyses a plain program (see
// program_shape.hpp) gives nothing to; true. The tests clear it to compare
// with the record of every pass.
extern bool analysisShortcuts;

// Fills `res` from nothing; rewrites the tree in place (lets, locals,
// statics, tail-call flags). Diagnostics never stop it; only an exception
// raised by a pass does.
void analyze(Node* program, Dialect dialect, AnalysisResult& res);
// All of analyze but the yield analysis and the arena check.
void analyzeCore(Node* program, Dialect dialect, AnalysisResult& res);

// Sets isTailCall on the expression and return statements in tail position
// whose value is a user call.
void markTailCalls(Node* stmt, bool inTail);

// Queries on a finished record; a missing name gives false or vkUnknown.
bool isNumericGlobal(const AnalysisResult& res, std::string_view name);
VarKind globalVarKind(const AnalysisResult& res, std::string_view name);
bool isNumericGlobalArray(const AnalysisResult& res, std::string_view name);
VarKind localVarKind(const AnalysisResult& res, std::string_view fn, std::string_view name);
bool isNumericLocal(const AnalysisResult& res, std::string_view fn, std::string_view name);
bool isNumericLocalArray(const AnalysisResult& res, std::string_view fn, std::string_view name);
bool isPureFunc(const AnalysisResult& res, std::string_view fn);
// The statement never falls through (next, nextfile, exit, return, a block
// holding one, an if whose two branches do, a do-while whose body does).
bool alwaysTerminates(const Node* stmt);

// The collection-operation aliases the analyzer relies on, each name
// mapped to itself; checked against the registry at start-up.
std::vector<std::pair<std::string, std::string>> collectionOpAliasPairs();

// The analyzer's start-up: the built-in tables, then the alias check
// ("builtin registry / CollectionOpAliases drift:" and the problem lines,
// raised as BuiltinTableDefect). Every main procedure calls it before
// analysing; idempotent.
void initAnalyzer();

}  // namespace ombrix
