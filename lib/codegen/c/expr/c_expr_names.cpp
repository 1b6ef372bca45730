// The fixed names of hoisted array locals and key temporaries, and the
// built-in check every call lowering makes.
#include <algorithm>

#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/generate_c.hpp"

namespace ombrix {

std::string typedElemFamily(std::string_view t) {
  static constexpr std::string_view kNum[] = {"i8",  "i16", "i32",  "i64",  "u8",  "u16", "u32",
                                              "u64", "int", "uint", "byte", "f32", "f64", "float"};
  for (std::string_view n : kNum)
    if (t == n) return "num";
  if (t == "str") return "str";
  return "";
}

std::string numBaseVar(std::string_view arr) { return "__awk_nb_" + sanitizeCName(arr); }
std::string numLenVar(std::string_view arr) { return "__awk_nl_" + sanitizeCName(arr); }

std::string freshKeyTemp() { return freshTemp("__ombrix_kidx"); }

void checkBuiltinSupported(std::string_view name) {
  if (name == "pattern_fire_count")
    throw CEmitUnsupported(
        "pattern_fire_count is interp-only for now (--emit-c has no embedded interpreter); run "
        "with --interp");
  if (name == "await")
    throw CEmitUnsupported(
        "await / async RPC on a hatch handle is interp-only for now (--emit-c has no embedded "
        "interpreter); run with --interp");
  const std::vector<std::string>& list = cemitSupportedBuiltins();
  if (std::find(list.begin(), list.end(), name) == list.end())
    throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + std::string(name));
}

}  // namespace ombrix
