// The C names of user functions, parameter modes and source locations that
// call lowering and the function emitter share.
#include <cstdio>

#include "codegen/c/c_builtins.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"

namespace ombrix {

std::string userFuncCName(std::string_view name, std::string_view srcFile, bool exported) {
  std::string safe = sanitizeCName(name);
  const CEmitState& st = cemitState();
  const std::vector<std::string>* files = st.privateFuncFiles.find(name);
  if (exported || srcFile.empty() || !files) return "awk_" + safe;
  bool listed = false;
  for (const std::string& f : *files) listed = listed || f == srcFile;
  if (!listed) return "awk_" + safe;
  // FNV-1a over the owning file: private functions of two files never meet.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : srcFile) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return "awk_" + std::string(hex) + "_" + safe;
}

ParamMode paramModeAt(const Node* fnDef, size_t pos) {
  if (!fnDef || fnDef->kind() != nkFunctionDef) return pmDefault;
  const std::vector<ParamMode>& modes = fnDef->fnParamModes();
  return pos < modes.size() ? modes[pos] : pmDefault;
}

std::string intNormalizeCode(std::string_view t) {
  if (t == "i8") return "1";
  if (t == "u8") return "2";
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

std::string nativeIntTypeOf(std::string_view name, std::string_view, LowerCtx& cx) {
  if (cx.analysis)
    if (const std::string* t = cx.analysis->nativeIntTypes.find(name)) return *t;
  return "i64";
}

std::string tempArrayArg(std::string_view, std::string_view, const AnalysisResult&) {
  // The general array serves every parameter; typed temporaries come with
  // the native array forms.
  return "ombrix_alloc_temp_arr()";
}

}  // namespace ombrix
