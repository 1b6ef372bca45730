// What the runtime must know before BEGIN: libraries, struct types, the
// global slots and their names, -F and -v.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

namespace {

// Names joined by the unit separator the runtime splits them at.
std::string joinNames(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += '\x1F';
    s += names[i];
  }
  return s;
}

// A -F or -v setting; with its length when an escape gave it a NUL byte.
std::string cliAssignCall(std::string_view name, const std::string& value) {
  std::string n = cStrLit(name);
  if (value.find('\0') == std::string::npos)
    return "  ombrix_cli_assign(" + n + ", " + cStrLit(value) + ");\n";
  return "  ombrix_cli_assign_n(" + n + ", " + nstrLiteral(value) + ");\n";
}

}  // namespace

std::string intCellRegistration(const std::string& name, const CEmitCtx& ctx) {
  const std::string* type = ctx.analysis.nativeIntTypes.find(name);
  const int* slot = ctx.varSlots.find(name);
  return "ombrix_g_reg_int(" + std::to_string(slot ? *slot : -1) + ", &" +
         nativeGlobalVarName(name, ctx.varSlots) + ", " + intNormalizeCode(type ? *type : "i64") +
         ");\n";
}

std::string cgenSpecialArrayBinds(const CEmitCtx& ctx) {
  std::string s;
  for (const char* name : {"ARGV", "ENVIRON"})
    if (const int* h = ctx.arrSlots.find(name))
      s += "  ombrix_a_bind_special(" + std::to_string(*h) + ", " + (name[0] == 'A' ? "1" : "0") +
           ");\n";
  return s;
}

std::string cgenLibRequires(const Node* program) {
  std::string s;
  for (const LibraryDecl& lib : program->libraries())
    if (lib.load == llRequire)
      s += "  ombrix_lib_require(" + cStrLit(lib.name) + ", " + cStrLit(lib.lib) + ");\n";
  return s;
}

std::string cgenGlobalInit(const CEmitCtx& ctx) {
  const CEmitState& st = cemitState();
  std::string s;
  s += cgenCapNarrowingInit();
  for (const std::string& l : ctx.structFinalLines) s += l;
  if (ctx.strictParagraphSplit) s += "  ombrix_set_strict_paragraph_newline_split(1);\n";
  if (st.dialect == dlPosix2018 || st.dialect == dlPosix2024)
    s += "  ombrix_set_strict_single_char_rs(1);\n";
  if (ctx.rawArgs) s += "  ombrix_set_raw_args(1);\n";
  // Names go through cStrLit: a quote or backslash in a name stays a byte.
  for (const auto& [name, fields] : st.structFields) {
    const std::vector<std::string>* types = st.structFieldTypes.find(name);
    s += "  ombrix_struct_def(" + cStrLit(name) + ", " + cStrLit(joinNames(fields)) + ");\n";
    s += "  ombrix_struct_field_types(" + cStrLit(name) + ", " +
         cStrLit(types ? joinNames(*types) : std::string()) + ");\n";
  }
  size_t n = ctx.varSlots.size() + (st.getlineScratchSlot ? 1 : 0);
  s += "  ombrix_g_init(" + std::to_string(n) + ");\n";
  for (const auto& [name, slot] : ctx.varSlots)
    s += "  ombrix_g_reg_name(" + std::to_string(slot) + ", " + cStrLit(name) + ");\n";
  // Array names too (slot -1 - array slot): an operand naming one fails.
  for (const auto& [name, slot] : ctx.arrSlots)
    s += "  ombrix_g_reg_name(" + std::to_string(-1 - slot) + ", " + cStrLit(name) + ");\n";
  s += "  ombrix_a_init(" + std::to_string(ctx.arrSlots.size()) + ");\n";
  // The integer arrays the interpreter would keep for the same run. Other
  // numeric arrays stay general, as the interpreter keeps them: a read of a
  // missing element grows a float array's storage under hoisted pointers.
  for (const auto& [name, slot] : ctx.arrSlots) {
    if (name == "ARGV" || name == "ENVIRON" || !isNumericGlobalArray(ctx.analysis, name)) continue;
    if (isNativeIntArray(name, "", ctx.analysis, SlotMap{}))
      s += "  ombrix_a_set_int_array(" + std::to_string(slot) + ", " +
           (isU8ArrayVar(name, "", ctx.analysis, SlotMap{}) ? "1" : "0") + ");\n";
  }
  // -F and -v after the arrays are made: a -v naming one makes it a scalar.
  if (!ctx.fieldSep.empty()) s += cliAssignCall("FS", ctx.fieldSep);
  for (const auto& [name, value] : ctx.cliAssigns) {
    s += cliAssignCall(name, value);
    // The call sets the boxed global; a native copy is loaded from it.
    const int* slot = ctx.varSlots.find(name);
    if (!slot) continue;
    std::string g = "  " + nativeGlobalVarName(name, ctx.varSlots);
    std::string num = "ombrix_g_num(" + std::to_string(*slot) + ")";
    if (ctx.analysis.nativeIntGlobals.contains(name)) {
      // A declared integer takes the text as the interpreter's integer
      // variable does: its exact digits, else its number truncated, and a
      // narrow one checks its width at once, as a direct store would.
      // The slot is left holding the same integer, for reads that take it there.
      // No node makes the store: the error names "source" and line 0.
      const std::string* type = ctx.analysis.nativeIntTypes.find(name);
      Node at(nkVar);
      at.srcFile = "source";
      s += g + " = " +
           emitIntNarrow("ombrix_g_int(" + std::to_string(*slot) + ")", type ? *type : "i64",
                         omTrap, &at) +
           ";\n";
    } else if (isNativeNumGlobal(name, ctx.analysis, ctx.varSlots)) {
      s += g + " = " + num + ";\n";
    }
  }
  // The C variables of declared integers, which a name=value operand
  // reaches through the runtime (those BEGIN declares register there).
  for (const auto& [name, slot] : ctx.varSlots)
    if (ctx.analysis.nativeIntGlobals.contains(name) && !ctx.beginLocalGlobals.contains(name))
      s += "  " + intCellRegistration(name, ctx);
  return s;
}

}  // namespace ombrix
