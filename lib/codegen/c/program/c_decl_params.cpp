// The parameter prologues of user functions: a boxed function binds each
// parameter into a frame slot by its passing mode, a native one copies its
// numbers into typed C locals; declared numeric types apply on entry.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"

namespace ombrix {

namespace {

const TypeExpr* paramTypeAt(const Node* fn, size_t pos) {
  const TypeList& types = fn->fnParamTypes();
  return pos < types.size() ? types[pos].get() : nullptr;
}

// The declared integer type name of a parameter, "i64" when none.
std::string intTypeNameAt(const Node* fn, size_t pos) {
  const TypeExpr* t = paramTypeAt(fn, pos);
  return t && !t->name.empty() ? t->name : std::string("i64");
}

std::string wrapNarrow(const std::string& text, const Node* fn, size_t pos) {
  return emitIntNarrow(text, intTypeNameAt(fn, pos), omWrap, nullptr);
}

bool exactIntType(const Node* fn, size_t pos) {
  const TypeExpr* t = paramTypeAt(fn, pos);
  if (!t || !t->params.empty()) return false;
  for (const char* n : {"int", "i64", "i32", "i16", "i8", "u32", "u16", "u8", "byte"})
    if (t->name == n) return true;
  return false;
}

std::string voidCast(const std::string& var) { return "; (void)" + var + ";\n"; }

// A parameter whose name an earlier one has: its argument is never read.
bool shadowedParam(const StrList& params, size_t i) {
  for (size_t j = 0; j < i; ++j)
    if (params[j] == params[i]) return true;
  return false;
}

}  // namespace

std::string paramCoerceHelper(const Node* fn, size_t pos) {
  const TypeExpr* t = paramTypeAt(fn, pos);
  if (!t || !isNumericType(t)) return "";
  return std::string(coerceHelperName(t->name));
}

std::string cgenBoxedParamPrologue(const std::string& name, const Node* fn, size_t paramCount,
                                   const AnalysisResult& analysis, const SlotMap& localSlots,
                                   bool bindRefsOnce) {
  // In a self tail loop a reference parameter comes back still bound: only
  // the first entry binds it.
  const std::string refGuard = bindRefsOnce ? "if (!__awk_tail_turn) " : "";
  const StrList& params = fn->fnParams();
  const CEmitState& st = cemitState();
  std::string s = "  ombrix_call_push(" + std::to_string(paramCount) + ");\n";
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    std::string pos = std::to_string(i);
    if (isArrayParam(name, p, analysis) || shadowedParam(params, i)) continue;
    ParamMode mode = paramModeAt(fn, i);
    if (mode == pmInout || mode == pmBorrow) {
      s += "  " + refGuard + "ombrix_arg_set_ref(" + pos + ", _a" + pos + ");\n";
      continue;
    }
    if (mode == pmAlias) {
      s += "  " + refGuard + "ombrix_arg_set_alias(" + pos + ", _a" + pos + ");\n";
      continue;
    }
    std::string coerce = paramCoerceHelper(fn, i);
    if (isNativeNumLocal(p, name, analysis, localSlots)) {
      std::string local = nativeLocalCName(p, localSlots);
      if (isIntParam(name, i, analysis)) {
        // The runtime reads the value as the interpreter binds the argument
        // and wraps it into the declared type.
        std::string from = "ombrix_int_from_value(_a" + pos + ", " +
                           intNormalizeCode(intTypeNameAt(fn, i)) + ", 1, " + cStrLit("") + ", 0)";
        s += "  long long " + local + " = " + from + voidCast(local);
      } else {
        std::string num = "ombrix_vh_num(_a" + pos + ")";
        s += "  double " + local + " = " + (coerce.empty() ? num : coerce + "(" + num + ")") +
             voidCast(local);
      }
      continue;
    }
    if (st.structLocals.contains(p)) continue;
    // Integer types read the argument as the interpreter does: a string of
    // digits exactly, a number beyond the range as the minimum.
    if (exactIntType(fn, i)) {
      s += "  ombrix_arg_set(" + pos + ", ombrix_v_int(ombrix_int_from_value(_a" + pos + ", " +
           intNormalizeCode(intTypeNameAt(fn, i)) + ", 1, " + cStrLit("") + ", 0)));\n";
      continue;
    }
    const TypeExpr* t = paramTypeAt(fn, i);
    if (t && t->params.empty() && t->name == "bool") {
      // A bool holds its argument's truth, 1 or 0, as the interpreter binds it.
      s += "  ombrix_arg_set(" + pos + ", ombrix_v_num(ombrix_v_truthy(_a" + pos +
           ") ? 1.0 : 0.0));\n";
      continue;
    }
    if (t && t->params.empty() && (t->name == "u64" || t->name == "uint")) {
      // A u64 keeps the argument's digits: converted as a value.
      s += "  ombrix_arg_set(" + pos + ", ombrix_v_coerce_u64(_a" + pos + "));\n";
      continue;
    }
    if (coerce.empty() && t && isNumericType(t))
      // f64 and float hold numbers: a string argument binds as its number.
      s += "  ombrix_arg_set(" + pos + ", ombrix_v_num(ombrix_vh_num(_a" + pos + ")));\n";
    else if (coerce.empty())
      s += "  ombrix_arg_set(" + pos + ", _a" + pos + ");\n";
    else
      s += "  ombrix_arg_set(" + pos + ", ombrix_v_num(" + coerce + "(ombrix_vh_num(_a" + pos +
           "))));\n";
  }
  return s;
}

std::string cgenNativeParamLocals(const std::string& name, const Node* fn,
                                  const AnalysisResult& analysis, const SlotMap& localSlots) {
  const StrList& params = fn->fnParams();
  std::string s;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    std::string pos = std::to_string(i);
    if (cemitState().structLocals.contains(p) || shadowedParam(params, i)) {
      s += "  (void)_a" + pos + ";\n";
      continue;
    }
    if (isArrayParam(name, p, analysis)) continue;
    std::string local = nativeLocalCName(p, localSlots);
    if (isIntParam(name, i, analysis)) {
      s += "  long long " + local + " = " + wrapNarrow("_a" + pos, fn, i) + voidCast(local);
    } else {
      std::string coerce = paramCoerceHelper(fn, i);
      s += "  double " + local + " = " +
           (coerce.empty() ? "_a" + pos : coerce + "(_a" + pos + ")") + voidCast(local);
    }
  }
  return s;
}

}  // namespace ombrix
