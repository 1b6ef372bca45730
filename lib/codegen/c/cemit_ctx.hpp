// The per-run context of the C emitter: made by generateC with every table
// empty, filled by the analyses (functions, slots) and the rule emitter, and
// dropped when the run ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codegen/c/cemit_types.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Functions that call each other in tail position, held by one C function
// (c_tail_group.hpp).
struct TailGroup {
  std::vector<std::string> members;  // in the program's definition order
  std::string cName;                 // the C function that holds them all
};

struct CEmitCtx {
  NodeRef program;
  AnalysisResult analysis;  // the run's own copy
  bool reactor = false;
  bool strictParagraphSplit = false;
  bool rawArgs = false;
  bool traceProbes = false;
  std::vector<std::string> programSources;
  std::string fieldSep;
  std::vector<std::pair<std::string, std::string>> cliAssigns;
  std::vector<std::string> wasmExportSpecs;
  bool needsEnviron = false;  // the program mentions ENVIRON
  FuncDefMap userFuncDefs;
  std::vector<std::pair<std::string, NodeRef>> funcDefOrder;
  std::vector<std::string> structFinalLines;
  SlotMap varSlots;
  SlotMap arrSlots;
  CLines beginLines;
  CLines mainLines;
  CLines endLines;
  bool hasMainRules = false;
  int ruleTempCounter = 0;
  int ruleNextLocalSlot = 0;
  int rangeRuleCount = 0;
  // The rules run for each record (not BEGIN, END or signal rules), and
  // what the record loop may leave to the runtime when there is one: a
  // rule that prints the record as read, or one whose pattern is a hoisted
  // regex literal (its id's name, and the line of mainLines that tests it).
  int recordRuleCount = 0;
  bool copyRecordRule = false;
  std::string filterRegexId;
  size_t filterTestLine = 0;
  std::vector<std::string> funcTexts;
  std::string beginDecls;
  NameSet beginLocalGlobals;               // the globals beginDecls declares
  std::string ruleHoistDecls;              // main's hoisted array locals, loaded before BEGIN
  std::vector<std::string> ruleRegexLits;  // the record loop's hoisted regex literals
  std::vector<std::string> recGuardFuncs;  // functions with a recursion guard
  std::vector<TailGroup> tailGroups;
  bool tailGroupsFound = false;
};

}  // namespace ombrix
