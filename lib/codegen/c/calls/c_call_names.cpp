// The C names of user functions, parameter modes and source locations that
// call lowering and the function emitter share.
#include <cstdio>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

std::string fnv1aHexOfPath(std::string_view path) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

bool isDispatchHelperName(std::string_view n) {
  return n.rfind("__impl_", 0) == 0 || n.rfind("__trait_dispatch_", 0) == 0 ||
         n.rfind("__inherent_dispatch_", 0) == 0;
}

std::string userFuncCName(std::string_view name, std::string_view srcFile, bool exported) {
  std::string plain = "awk_" + sanitizeCName(name);
  // Private functions of two files never meet: their names carry the hash
  // of the file that owns them.
  std::string owner = privateFnSource(name, srcFile);
  if (name.empty() || name[0] != '_' || owner.empty() || cemitState().dialect == dlDorrikin ||
      isDispatchHelperName(name) || exported)
    return plain;
  return "awk_" + fnv1aHexOfPath(owner) + "_" + sanitizeCName(name);
}

ParamMode paramModeAt(const Node* fnDef, size_t pos) {
  if (!fnDef || fnDef->kind() != nkFunctionDef) return pmDefault;
  const std::vector<ParamMode>& modes = fnDef->fnParamModes();
  return pos < modes.size() ? modes[pos] : pmDefault;
}

std::string intNormalizeCode(std::string_view t) {
  if (t == "i8") return "1";
  if (t == "u8" || t == "byte") return "2";
  if (t == "i16") return "3";
  if (t == "u16") return "4";
  if (t == "i32") return "5";
  if (t == "u32") return "6";
  return "0";
}

std::string cSrcLocArgs(const Node* node) {
  // A desugared coercion reports where its operand stands; a trap names
  // the file by its last component, as the interpreter does.
  if (node && node->kind() == nkCoerce && node->line <= 0 && node->coerceExpr())
    node = node->coerceExpr().get();
  std::string_view f = node && !node->srcFile.empty() ? std::string_view(node->srcFile)
                                                      : std::string_view(cemitState().sourceName);
  if (size_t slash = f.rfind('/'); slash != std::string_view::npos) f = f.substr(slash + 1);
  if (!node || node->srcFile.empty()) f = f.empty() ? "source" : f;
  return cStrLit(f) + ", " + std::to_string(node ? node->line : 0);
}

std::string nativeIntTypeOf(std::string_view name, std::string_view fn, LowerCtx& cx) {
  if (!cx.analysis) return "i64";
  // A declared integer parameter computes at its declared width, as the
  // interpreter does: `n + 1` with `n: i32` traps past 2^31 - 1.
  if (const int* s = cx.localSlots.find(name); s && isIntParam(fn, size_t(*s), *cx.analysis)) {
    // A position listed without a declared type (an inferred one) is an
    // int64.
    const FuncInfo* f = cx.analysis->functions.find(fn);
    if (!f || size_t(*s) >= f->paramTypes.size() || !f->paramTypes[size_t(*s)]) return "i64";
    const std::string& t = f->paramTypes[size_t(*s)]->name;
    return t == "int" || t == "bool" ? "i64" : t == "byte" ? "u8" : t;
  }
  // byte is u8 under another name.
  if (const std::string* t = cx.analysis->nativeIntTypes.find(name))
    return *t == "byte" ? "u8" : *t;
  return "i64";
}

std::string absentArrayArg(std::string_view fn, std::string_view param,
                           const AnalysisResult& analysis) {
  static const SlotMap kNoLocals;
  // A numeric array that is not an integer one stays general, as a global
  // does: a float array would round an integer past 2^53 that it is given.
  if (!isNumericLocalArray(analysis, fn, param) ||
      !isNativeIntArray(param, fn, analysis, kNoLocals))
    return "ombrix_alloc_temp_arr()";
  return std::string("ombrix_alloc_temp_int_arr(") +
         (isU8ArrayVar(param, fn, analysis, kNoLocals) ? "1" : "0") + ")";
}

}  // namespace ombrix
