// Hoisted typed-array pointers at the top of a function, and the recursion
// guard of a function that calls itself: the pointers become thread-local
// statics that only the outermost activation loads.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

std::string slotOf(std::string_view arr, std::string_view fn, const AnalysisResult& analysis,
                   const SlotMap& localSlots, const SlotMap& arrSlots) {
  if (!fn.empty() && isArrayParam(fn, arr, analysis))
    if (const int* pos = localSlots.find(arr)) return "_a" + std::to_string(*pos);
  if (const int* slot = arrSlots.find(arr)) return std::to_string(*slot);
  throw CEmitUnsupported("unregistered array variable: " + std::string(arr));
}

// Only integer arrays are raw (their storage is the one emitted code can
// reach), so every hoisted array is one.
struct ArrayVars {
  std::string slot, base, len;
  bool isU8 = false;
};

ArrayVars arrayVars(std::string_view arr, std::string_view fn, const AnalysisResult& analysis,
                    const SlotMap& localSlots, const SlotMap& arrSlots) {
  ArrayVars v;
  v.slot = slotOf(arr, fn, analysis, localSlots, arrSlots);
  std::string clean = sanitizeCName(arr);
  v.base = "__awk_nb_" + clean;
  v.len = "__awk_nl_" + clean;
  v.isU8 = isU8ArrayVar(arr, fn, analysis, localSlots);
  return v;
}

std::string baseLoader(const ArrayVars& v) {
  return v.isU8 ? "ombrix_arr_int8_data" : "ombrix_arr_int_data";
}

}  // namespace

std::string recDepthVar(std::string_view fn) { return "__awk_rh_depth_" + sanitizeCName(fn); }
std::string recRootVar(std::string_view fn) { return "__awk_rh_root_" + sanitizeCName(fn); }

std::vector<std::string> hoistedArrayDecls(const std::string& indent, std::string_view fn,
                                           const AnalysisResult& analysis, bool guard,
                                           const NameSet& reads, const NameSet& writes,
                                           const SlotMap& localSlots, const SlotMap& arrSlots) {
  std::vector<std::string> out;
  auto decl = [&](const std::string& type, const std::string& var, const std::string& loader,
                  const std::string& slot) {
    std::string l = indent;
    if (guard) l += "static _Thread_local ";
    l += type;
    if (type.back() != ' ') l += ' ';
    l += var;
    if (!guard) l += " = " + loader + "(" + slot + ")";
    l += "; (void)" + var + ";";
    out.push_back(std::move(l));
  };
  for (bool written : {false, true}) {
    for (const std::string& a : written ? writes : reads) {
      ArrayVars v = arrayVars(a, fn, analysis, localSlots, arrSlots);
      decl(v.isU8 ? "unsigned char*" : "long long*", v.base, baseLoader(v), v.slot);
      decl("long ", v.len, "ombrix_arr_int_len", v.slot);
    }
  }
  return out;
}

std::string cgenHoistedArrays(std::string_view fn, const AnalysisResult& analysis, bool guard,
                              const NameSet& reads, const NameSet& writes,
                              const SlotMap& localSlots, const SlotMap& arrSlots) {
  if (reads.empty() && writes.empty()) return "";
  std::string s;
  std::string depth = recDepthVar(fn), root = recRootVar(fn);
  // The depth counter lives at file scope (cgenRecGuardDecls), so that the
  // unit's non-local exits can put it back to zero.
  if (guard) s += "  int " + root + " = (" + depth + "++ == 0);\n";
  for (const std::string& l :
       hoistedArrayDecls("  ", fn, analysis, guard, reads, writes, localSlots, arrSlots))
    s += l + "\n";
  if (!guard) return s;
  s += "  if (" + root + ") {\n";
  auto load = [&](const ArrayVars& v) {
    s += "    " + v.base + " = " + baseLoader(v) + "(" + v.slot + ");\n";
    s += "    " + v.len + " = ombrix_arr_int_len(" + v.slot + ");\n";
  };
  std::string firstLen;
  for (const std::string& a : reads) {
    ArrayVars v = arrayVars(a, fn, analysis, localSlots, arrSlots);
    if (firstLen.empty()) firstLen = v.len;
    load(v);
  }
  if (!firstLen.empty())
    for (const std::string& b : writes) {
      ArrayVars v = arrayVars(b, fn, analysis, localSlots, arrSlots);
      s += "    ombrix_arr_int_reserve(" + v.slot + ", " + firstLen + ");\n";
    }
  for (const std::string& b : writes) {
    ArrayVars v = arrayVars(b, fn, analysis, localSlots, arrSlots);
    load(v);
  }
  s += "  }\n";
  return s;
}

std::string cgenRecGuardDecls(const std::vector<std::string>& guarded) {
  if (guarded.empty()) return "";
  std::string s;
  for (const std::string& fn : guarded)
    s += "static _Thread_local int " + recDepthVar(fn) + " = 0;\n";
  s += "static void _awk_rh_reset(void) {\n";
  for (const std::string& fn : guarded) s += "  " + recDepthVar(fn) + " = 0;\n";
  s += "}\n\n";
  return s;
}

bool callsSelf(const Node* n, std::string_view fn) {
  if (!n || fn.empty()) return false;
  bool found = false;
  walkPreOrder(n, [&](const Node* c) {
    if (found) return false;
    if (c->kind() == nkCall && !c->callIsBuiltin() && c->callName() == fn) found = true;
    return !found;
  });
  return found;
}

}  // namespace ombrix
