// The generator context: one per generation, shared by every section writer
// (the analysis copy, the options, the pre-passes' facts and the name tables).
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/nim/nim_gen.hpp"

namespace ombrix {

struct NimFieldJit {
  std::map<int64_t, int64_t> jitFieldSlot;
  int64_t jitNFSlot = -1;
  int64_t jitFieldStride = 0;
  std::string jitArrName;
};

struct CodegenCtx {
  AnalysisResult analysis;
  bool traceProbes = false;
  Dialect dialect = dlPosix2018;
  FfiMode ffiMode = fmDirect;
  NimFieldJit fieldJit;
  std::string curFunc;
  bool hasThreadHatch = false;
  bool hasInProcHatch = false;
  bool hasSignals = false;
  bool fieldsActive = false;
  int64_t tmpCounter = 0;
  // Literal text -> "g_re" and its position, in first-occurrence order.
  std::vector<std::pair<std::string, std::string>> hoistedRegexes;
  std::unordered_map<std::string, std::string> identNames;
  std::unordered_map<std::string, std::string> identNormOwner;
  std::map<std::string, std::vector<std::string>> privateFnSrcs;
  std::map<std::string, std::vector<std::string>> structDefs;
  std::map<std::string, std::vector<std::string>> structFieldTypes;
  std::map<std::string, int64_t> fnCallMaxArgs;
  std::vector<std::string> lambdaProcSigs;
  std::vector<std::string> lambdaProcDefs;
  bool suppressLineUpdates = false;
};

using Lines = std::vector<std::string>;

}  // namespace ombrix
