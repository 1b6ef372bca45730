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
    if (guard) {
      std::string l = cThreadLocalDecl(indent, type, var, "");
      l += indent + "(void)" + var + ";";
      out.push_back(std::move(l));
      return;
    }
    std::string l = indent + type;
    if (type.back() != ' ') l += ' ';
    l += var + " = " + loader + "(" + slot + "); (void)" + var + ";";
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

std::string cThreadLocalDecl(std::string_view indent, std::string_view type, std::string_view name,
                             std::string_view init) {
  std::string t(type);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::string n(name), in(indent);
  std::string s = "#if defined(__TINYC__)\n";
  s += in + "extern void* ombrix_tls_slot(long*, long);\n";
  s += in + "static long " + n + "_tlk;\n";
  s += "#define " + n + " (*(" + t + "*)ombrix_tls_slot(&" + n + "_tlk, sizeof(" + t + ")))\n";
  s += "#else\n";
  s += in + "static _Thread_local " + t + " " + n + std::string(init) + ";\n";
  s += "#endif\n";
  return s;
}

std::string cThreadLocalEnd(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string s = "#if defined(__TINYC__)\n";
  for (const std::string& n : names) s += "#undef " + n + "\n";
  return s + "#endif\n";
}

std::string cgenHoistedArraysEnd(std::string_view fn, const AnalysisResult& analysis, bool guard,
                                 const NameSet& reads, const NameSet& writes,
                                 const SlotMap& localSlots, const SlotMap& arrSlots) {
  if (!guard) return "";
  std::vector<std::string> names;
  for (bool written : {false, true})
    for (const std::string& a : written ? writes : reads) {
      ArrayVars v = arrayVars(a, fn, analysis, localSlots, arrSlots);
      names.push_back(v.base);
      names.push_back(v.len);
    }
  return cThreadLocalEnd(names);
}

std::string cgenRecGuardDecls(const std::vector<std::string>& guarded) {
  if (guarded.empty()) return "";
  std::string s;
  for (const std::string& fn : guarded) s += cThreadLocalDecl("", "int", recDepthVar(fn), " = 0");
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
