// Dynamic-library externs: a function pointer each, filled at run time so
// the unit links without the libraries: library-backed ones by the
// runtime's resolver, file-list ones by a loader, both on the first call,
// as the interpreter loads them (a run that never makes the call never
// needs the library).
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"

namespace ombrix {

const char* externCTypeName(ExternType t) {
  switch (t) {
    case etCInt:
    case etBool:
      return "int";
    case etCDouble:
      return "double";
    case etCString:
      return "const char*";
    case etHandle:
      return "void*";
    case etOutHandle:
      return "void**";
    default:
      return "void";
  }
}

namespace {

// Text for inside a C comment: "*/" would end it.
std::string commentSafe(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') out += ' ';
  }
  return out;
}

}  // namespace

std::string cgenDynlibParamList(const FuncInfo& fi) {
  if (fi.externParamTypes.empty()) return "void";
  std::string s;
  for (size_t i = 0; i < fi.externParamTypes.size(); ++i)
    s += std::string(i ? ", " : "") + externCTypeName(fi.externParamTypes[i].kind);
  return s;
}

std::vector<std::string> dynlibCandidates(const std::string& lib) {
  if (lib.size() < 2 || lib.front() != '(' || lib.back() != ')') return {lib};
  std::vector<std::string> out;
  std::string inner = lib.substr(1, lib.size() - 2);
  size_t from = 0;
  for (;;) {
    size_t bar = inner.find('|', from);
    std::string piece =
        inner.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    if (!piece.empty()) out.push_back(piece);
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return out;
}

std::string cgenDynlibLoadBody(int i, const FuncInfo& fi) {
  std::string n = std::to_string(i), r = externCTypeName(fi.externRetType.kind);
  const std::string& sym = fi.externSymbol;
  const std::string& lib = fi.externHeaderOrLib;
  std::string c = "_awk_dl_c_" + n, h = "_awk_dl_h_" + n, f = "_awk_dl_fn_" + n;
  std::string cands;
  for (const std::string& x : dynlibCandidates(lib)) cands += cStrLit(x) + ", ";
  std::string s = "  { /* dynlib extern " + commentSafe(sym) + " <- " + commentSafe(lib) + " */\n";
  s += "    static const char* const " + c + "[] = {" + cands + "NULL};\n";
  s += "    void* " + h + " = NULL;\n";
  s += "    for (int _awk_dl_i = 0; " + c + "[_awk_dl_i] != NULL; _awk_dl_i++) {\n";
  s += "      " + h + " = dlopen(" + c + "[_awk_dl_i], RTLD_NOW);\n";
  s += "      if (" + h + " != NULL) break;\n";
  s += "    }\n";
  s += "    if (" + h + " == NULL) _awk_dl_load_error(" + cStrLit(lib) + ");\n";
  s += "    " + f + " = (" + r + " (*)(" + cgenDynlibParamList(fi) + "))dlsym(" + h + ", " +
       cStrLit(sym) + ");\n";
  s += "    if (" + f + " == NULL) _awk_dl_sym_error(" + cStrLit(sym) + ");\n";
  s += "  }\n";
  return s;
}

std::string cgenDynlibSection(const Node* program, const AnalysisResult& analysis) {
  struct Ext {
    int index;
    const Node* def;
    const FuncInfo* info;
  };
  std::vector<Ext> exts;
  int i = 0;
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkExternDef || it->extKind() != xkDynlib) continue;
    const FuncInfo* fi = analysis.functions.find(it->extAwkName());
    if (!fi) throw CEmitUnsupported("extern " + it->extAwkName() + " has no signature");
    exts.push_back({i++, it.get(), fi});
  }
  if (exts.empty()) return "";
  // A run may call none of them: each is marked so that -Wall stays quiet.
  std::string s = "#include <dlfcn.h>\n#include <stdio.h>\n";
  s += "static __attribute__((unused)) void _awk_dl_load_error(const char* p) { fprintf(stderr, "
       "\"could not load: %s\\n\", "
       "p); fflush(stderr); exit(1); }\n";
  s += "static __attribute__((unused)) void _awk_dl_sym_error(const char* n) { fprintf(stderr, "
       "\"could not import: "
       "%s\\n\", n); fflush(stderr); exit(1); }\n";
  for (const Ext& e : exts) {
    std::string n = std::to_string(e.index), r = externCTypeName(e.info->externRetType.kind);
    std::string p = cgenDynlibParamList(*e.info);
    s += "static " + r + " (*_awk_dl_fn_" + n + ")(" + p + ") = NULL;\n";
    if (e.def->extLibName().empty()) continue;
    s += "typedef " + r + " (*_awk_dl_t_" + n + ")(" + p + ");\n";
    s += "static " + r + " (*_awk_dl_lazy_" + n + "(void))(" + p + ") {\n";
    s += "  _awk_dl_fn_" + n + " = (_awk_dl_t_" + n + ")ombrix_lib_sym(" +
         cStrLit(e.def->extLibName()) + ", " + cStrLit(e.info->externHeaderOrLib) + ", " +
         cStrLit(e.info->externSymbol) + ");\n";
    s += "  return _awk_dl_fn_" + n + ";\n}\n";
  }
  for (const Ext& e : exts) {
    if (!e.def->extLibName().empty()) continue;
    std::string n = std::to_string(e.index);
    s += "static __attribute__((unused)) void _awk_dl_load_" + n + "(void) {\n";
    s += "  if (_awk_dl_fn_" + n + " != NULL) return;\n";
    s += cgenDynlibLoadBody(e.index, *e.info);
    s += "}\n";
  }
  return s;
}

}  // namespace ombrix
