// WebAssembly exports: user functions offered to the host as plain C
// functions, with an initialiser that runs the program's start and BEGIN
// once, on the first call of any export.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/modules/ns_mangle.hpp"

namespace ombrix {

namespace {

bool inClass(std::string_view t, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (t == n) return true;
  return false;
}
bool isTextType(std::string_view t) { return inClass(t, {"str", "string"}); }
bool isIntClass(std::string_view t) {
  return inClass(
      t, {"i8", "u8", "byte", "i16", "u16", "i32", "u32", "bool", "i64", "u64", "int", "uint"});
}

std::string typeName(const TypeExpr* t) { return t ? t->name : std::string(); }

std::string exportAttr(const std::string& name) {
  return "__attribute__((used)) __attribute__((visibility(\"default\"))) "
         "__attribute__((export_name(" +
         cStrLit(name) + ")))\n";
}

// The lines a rule-level exit in BEGIN jumps to, when BEGIN runs from the
// initialiser instead of main: the outputs are closed and the host ends.
// The label a flagged exit leaves by, and what it does outside main.
constexpr const char* kUnwindLabel =
    "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n_awk_epi:\n#endif\n";
constexpr const char* kLeaveHost = "  ombrix_rt_shutdown();\n  exit(_awk_exit_code);\n";

bool jumpsToMain(const CLines& lines) {
  for (const std::string& l : lines)
    if (l.find("goto _awk_") != std::string::npos) return true;
  return false;
}

}  // namespace

std::string wasmParamCType(const TypeExpr* t) {
  std::string n = typeName(t);
  if (inClass(n, {"int", "i64", "u64", "uint"})) return "long long";
  if (inClass(n, {"i32", "u32", "i16", "u16", "i8", "u8", "byte", "bool"})) return "int";
  if (n == "f32") return "float";
  if (isTextType(n)) return "const char*";
  return "double";
}

std::string wasmRetCType(const TypeExpr* t) {
  return typeName(t) == "void" ? "void" : wasmParamCType(t);
}

std::vector<WasmExport> collectWasmExports(const CEmitCtx& ctx) {
  std::vector<WasmExport> out;
  NameSet used;
  for (const auto& [name, node] : ctx.funcDefOrder) {
    if (!node) continue;
    const std::string& declared = node->fnWasmExportName();
    std::string e;
    if (node->fnWasmExport()) e = declared.empty() ? name : declared;
    for (const std::string& spec : ctx.wasmExportSpecs) {
      size_t eq = spec.find('=');
      std::string f = spec, x;
      if (eq != std::string::npos && eq >= 1) {
        f = spec.substr(0, eq);
        x = spec.substr(eq + 1);
      }
      if (f == name || (!declared.empty() && f == declared)) {
        e = !x.empty() ? x : !declared.empty() ? declared : f;
        break;
      }
      // A flattened namespaced name (its path gone, perhaps a file-private
      // hash in it) by the written path: the bare name or the dotted one.
      std::string written = writtenNsName(name);
      if (size_t dot = written.rfind('.'); dot != std::string::npos && written != name) {
        std::string s = written.substr(dot + 1);
        if (f == s || f == written) {
          e = x.empty() ? s : x;
          break;
        }
        continue;
      }
      size_t p = name.find("__");
      if (p != std::string::npos && p + 2 < name.size()) {
        std::string s = name.substr(p + 2);
        std::string dotted;
        for (const std::string& seg : node->fnNsRename()) dotted += seg + ".";
        // Flattened with no path kept: the segments of the name itself.
        std::string flat = name.substr(0, p) + "." + s;
        if (f == s || (!node->fnNsRename().empty() && f == dotted + s) ||
            (node->fnNsRename().empty() && f == flat)) {
          e = x.empty() ? s : x;
          break;
        }
      }
    }
    if (!e.empty() && used.insert(e)) out.push_back({name, e, node});
  }
  return out;
}

std::string cgenControlMacros(bool threadLocal) {
  std::string s = "#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n";
  s += threadLocal ? cThreadLocalDecl("", "jmp_buf", "_awk_control", "")
                   : "static jmp_buf _awk_control;\n";
  s += "#define OMBRIX_CONTROL_JUMP(c) longjmp(_awk_control, (c))\n";
  s += "#define OMBRIX_UCALL(call) (call)\n";
  s += "#define OMBRIX_UCALL_V(call) (call)\n";
  s += "#else\n";
  // 1 exit, 2 nextfile, 3 next: the codes of the long jump.
  // (WebAssembly builds run one thread.)
  s += "static int _awk_unwind = 0;\n";
  s += "#define OMBRIX_CONTROL_JUMP(c) do { _awk_unwind = (c); goto _awk_epi; } while (0)\n";
  // __auto_type names the call once: nested calls would double per level.
  s += "#define OMBRIX_UCALL(call) ({ __auto_type _awk_uc = (call); "
       "if (_awk_unwind) goto _awk_epi; _awk_uc; })\n";
  s += "#define OMBRIX_UCALL_V(call) ({ (call); if (_awk_unwind) goto _awk_epi; })\n";
  s += "#endif\n";
  return s;
}

std::string wrapUserCall(const std::string& call, bool isVoid) {
  return (isVoid ? "OMBRIX_UCALL_V(" : "OMBRIX_UCALL(") + call + ")";
}

std::string cgenWasmUnwindPoint(const std::string& leaveExtra) {
  std::string s = "#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)\n";
  s += "  if (0) {\n  _awk_epi:;\n";
  s += "    int _awk_code = _awk_unwind;\n    _awk_unwind = 0;\n";
  s += leaveExtra;
  s += "    if (_awk_code == 1) {\n      if (_awk_in_end) goto _awk_shutdown;\n"
       "      goto _awk_end;\n    }\n";
  s += "    if (!_awk_in_rules || _awk_in_end) goto _awk_shutdown;\n";
  s += "    if (_awk_code == 2) ombrix_next_file();\n";
  s += "    goto _awk_main_loop;\n  }\n#endif\n";
  return s;
}

std::string cgenWasmExports(const CEmitCtx& ctx) {
  std::string s = "static int _awk_wasm_initialized = 0;\n";
  std::vector<WasmExport> exports = collectWasmExports(ctx);
  if (exports.empty()) return s;
  const AnalysisResult& an = ctx.analysis;
  s += "static void _awk_wasm_ensure_init(void) {\n";
  s += "  if (_awk_wasm_initialized) return;\n  _awk_wasm_initialized = 1;\n  ombrix_rt_init();\n";
  // A host of exports may never call the shutdown that flushes held output:
  // each line goes out when it ends, as a terminal would take it.
  s += "  setvbuf(stdout, (char*)0, _IOLBF, BUFSIZ);\n";
  s += cgenLibRequires(ctx.program.get());
  s += cgenGlobalInit(ctx);
  s += "  ombrix_init_args(0, (void*)0);\n";
  s += cgenSpecialArrayBinds(ctx);
  if (ctx.needsEnviron) s += "  ombrix_environ_init();\n";
  if (ctx.ruleNextLocalSlot > 0)
    s += "  ombrix_call_push(" + std::to_string(ctx.ruleNextLocalSlot) + ");\n";
  if (!ctx.beginLines.empty()) {
    s += "  ombrix_v_reset();\n";
    for (const std::string& l : ctx.beginLines) s += l + "\n";
  }
  // There is no main to go on with: an exit in BEGIN, at the rule level or
  // out of a function, ends the host.
  s += "  return;\n" + std::string(kUnwindLabel);
  if (jumpsToMain(ctx.beginLines)) s += "_awk_main_loop:\n_awk_end:\n_awk_shutdown:\n";
  s += kLeaveHost;
  s += "}\n\n";
  if (!ctx.reactor) {
    s += exportAttr("guest_alloc") +
         "void* guest_alloc(int n) {\n  return malloc((size_t)n);\n}\n\n";
    s += exportAttr("guest_free") + "void guest_free(void* p) {\n  free(p);\n}\n\n";
  }
  for (const WasmExport& w : exports) {
    const Node* fn = w.fnDef.get();
    const StrList& params = fn->fnParams();
    const TypeList& types = fn->fnParamTypes();
    size_t k = params.size();
    if (fn->fnDeclaredArity() >= 0 && size_t(fn->fnDeclaredArity()) <= k)
      k = size_t(fn->fnDeclaredArity());
    std::string plist;
    for (size_t i = 0; i < k; ++i)
      plist += (i ? ", " : "") + wasmParamCType(i < types.size() ? types[i].get() : nullptr) +
               " _p" + std::to_string(i);
    if (plist.empty()) plist = "void";
    std::string r = wasmRetCType(fn->fnRetType().get());
    std::string t = typeName(fn->fnRetType().get());
    std::string cname = sanitizeCName(w.exportName);
    bool native = isNativeFunc(w.fnName);
    s += exportAttr(w.exportName);
    s += r + " ombrix_wasm_export_" + cname + "(" + plist + ") {\n";
    s += "  _awk_wasm_ensure_init();\n";
    std::string args;
    for (size_t i = 0; i < params.size(); ++i) {
      std::string p = "_p" + std::to_string(i);
      if (i) args += ", ";
      if (native) {
        bool isInt = isIntParam(w.fnName, i, an);
        args += i < k ? (isInt ? "(long long)" : "(double)") + p : (isInt ? "0LL" : "0.0");
        continue;
      }
      std::string pt = i < types.size() ? typeName(types[i].get()) : std::string();
      if (i >= k)
        args += "ombrix_v_uninit()";
      else if (isTextType(pt))
        args += "ombrix_v_str(" + p + " ? " + p + " : \"\")";
      else if (isIntClass(pt))
        args += "ombrix_v_int((long long)" + p + ")";
      else
        args += "ombrix_v_num((double)" + p + ")";
    }
    std::string call = userFuncCName(w.fnName, fn->srcFile, fn->exported()) + "(" + args + ")";
    bool callVoid = native && (cemitState().nativeOtherFuncs.contains(w.fnName) || t == "void");
    call = wrapUserCall(call, callVoid);
    if (native) {
      if (cemitState().nativeOtherFuncs.contains(w.fnName) || t == "void") {
        s += "  (void)" + call + ";\n";
        if (t != "void") s += "  return (" + r + ")0;\n";
      } else if (isTextType(t)) {
        s += isNativeIntFunc(w.fnName, an)
                 ? "  return ombrix_int_to_str((long long)(" + call + "));\n"
                 : "  return ombrix_num_to_str((double)(" + call + "));\n";
      } else {
        s += "  return (" + r + ")(" + call + ");\n";
      }
      s += std::string(kUnwindLabel) + kLeaveHost + "}\n\n";
      continue;
    }
    // One frame per host call: the handles the call makes go when it
    // returns, and a text result is copied out first.
    s += "  ombrix_call_push(0);\n";
    s += "  int _ret_vh = " + call + ";\n";
    if (t == "void") {
      s += "  (void)_ret_vh;\n  ombrix_call_pop();\n";
    } else if (isTextType(t)) {
      s += "  static char* _awk_out = 0;\n  free(_awk_out);\n";
      s += "  const char* _s = ombrix_vh_str(_ret_vh);\n  if (!_s) _s = \"\";\n";
      s += "  size_t _n = strlen(_s);\n  _awk_out = (char*)malloc(_n + 1);\n";
      s += "  if (_awk_out) memcpy(_awk_out, _s, _n + 1);\n";
      s += "  ombrix_call_pop();\n  return _awk_out;\n";
    } else if (isIntClass(t)) {
      // Exact past 2^53 where the value is an integer, saturating where a
      // double.
      s += "  " + r + " _v = (" + r + ")ombrix_vh_int(_ret_vh);\n";
      s += "  ombrix_call_pop();\n  return _v;\n";
    } else {
      s += "  " + r + " _v = (" + r + ")ombrix_vh_num(_ret_vh);\n";
      s += "  ombrix_call_pop();\n  return _v;\n";
    }
    s += std::string(kUnwindLabel) + kLeaveHost + "}\n\n";
  }
  return s;
}

}  // namespace ombrix
