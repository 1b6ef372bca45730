// The typed shim of --emit-lib: one C function per exported function with
// the header's types, converting to the unit's calling convention and
// back. Each call runs in a frame of its own, so a host calling millions of
// times keeps the value table small.
#include <stdexcept>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cabi/abi_model.hpp"

namespace ombrix {

namespace {

// Renders C source text: declarations and library-wide entry points first, then one body per
// function in model order. The model's functions, callees, conventions and arities are parallel
// lists matched by index, so their lengths are checked before any text is built. A native callee
// gets a direct call with casts; otherwise arguments become int handles between a frame push and
// pop, and the result is read out before the pop. shimConvOf derives the convention of one
// function from the analysis.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::logic_error("renderTypedShim: " + what);
}

// Integer types cross as 64-bit integers, not through a double.
bool isIntegerType(const std::string& t) {
  // bool is not listed: a boxed bool argument goes through ombrix_v_num, and the result paths name
  // bool separately.
  for (const char* n : {"int", "i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "uint"})
    if (t == n) return true;
  return false;
}

}  // namespace

std::string renderTypedShim(const AbiModel& m, const std::vector<std::string>& callees,
                            const std::vector<ShimConv>& conv,
                            const std::vector<int>& calleeArities) {
  size_t n = m.funcs.size();
  check(callees.size() == n, "callee count (" + std::to_string(callees.size()) +
                                 ") != func count (" + std::to_string(n) + ")");
  check(conv.size() == n, "conv count (" + std::to_string(conv.size()) + ") != func count (" +
                              std::to_string(n) + ")");
  // An empty arity list is allowed and turns off the argument padding below.
  check(calleeArities.empty() || calleeArities.size() == n,
        "arity count (" + std::to_string(calleeArities.size()) + ") != func count (" +
            std::to_string(n) + ")");
  // With prefix p_ and lib my-lib the base is p_my_lib. Only init and shutdown use it; free and
  // last_error carry the prefix alone.
  std::string base = m.prefix + sanitizeCIdent(m.lib);
  std::string s =
      "\n/* === Trellis typed C-ABI shim (--emit-lib M1: scalar + str, global form) "
      "=== */\n";
  s += "#include <stdint.h>\n";
  s += "extern int ombrix_v_num(double);\n";
  s += "extern double ombrix_vh_num(int);\n";
  s += "extern int ombrix_v_str(const char*);\n";
  s += "extern const char* ombrix_vh_str(int);\n";
  s += "extern int ombrix_v_uninit(void);\n";
  s += "extern int ombrix_v_int(long long);\n";
  s += "extern long long ombrix_vh_int(int);\n";
  s += "extern void ombrix_call_push(int);\n";
  s += "extern void ombrix_call_pop(void);\n";
  s += "extern int ombrix_reactor_init(void);\n\n";
  s += "int " + base + "_init(void) { return ombrix_reactor_init(); }\n";
  // Closes every output, so what the library printed is not lost.
  s += "void " + base + "_shutdown(void) { _awk_reactor_shutdown(); }\n";
  // Lets the host release str results through the same C runtime that allocated them.
  s += "void " + m.prefix + "free(void* ptr) { free(ptr); }\n";
  s += "const char* " + m.prefix + "last_error(void) { return \"\"; }\n\n";
  for (size_t i = 0; i < n; ++i) {
    const AbiFunc& f = m.funcs[i];
    const ShimConv& c = conv[i];
    s += "/* " + f.name + " -> " + callees[i] + (c.native ? " (native ABI)" : " (boxed ABI)") +
         " */\n";
    s += f.retCType + " " + f.cName + "(" + abiParamList(f) + ") {\n";
    if (c.native) {
      std::string args;
      for (size_t k = 0; k < f.params.size(); ++k) {
        std::string p = safeParamName(f.params[k].name);
        // An index past the end of intParams counts as a double parameter.
        bool isInt = k < c.intParams.size() && c.intParams[k];
        args += (k ? ", " : "") + std::string(isInt ? "(long long)(" : "(double)(") + p + ")";
      }
      s += std::string("  ") + (c.intRet ? "long long" : "double") + " _r = " + callees[i] + "(" +
           args + ");\n";
      // A double outside the integer type's range converts saturating.
      bool toInt = !c.intRet && (isIntegerType(f.retType) || f.retType == "bool");
      s += "  return (" + f.retCType + ")" + (toInt ? "OMBRIX_D2I(_r)" : "_r") + ";\n";
    } else {
      // The push precedes the first conversion, so the argument handles fall inside the frame that
      // the pop ends.
      s += "  ombrix_call_push(0);\n";
      std::string args;
      for (size_t k = 0; k < f.params.size(); ++k) {
        const AbiParam& p = f.params[k];
        std::string pn = safeParamName(p.name), a = "_a" + std::to_string(k);
        if (p.type == "str")
          s += "  int " + a + " = ombrix_v_str(" + pn + ");\n";
        else if (isIntegerType(p.type))
          s += "  int " + a + " = ombrix_v_int((long long)(" + pn + "));\n";
        else
          s += "  int " + a + " = ombrix_v_num((double)(" + pn + "));\n";
        args += (k ? ", " : "") + a;
      }
      if (!calleeArities.empty()) {
        // The callee may take more parameters than the typed ones: with 2 typed and an arity of 4,
        // the call passes _a0, _a1 and two uninit handles. A smaller arity would drop arguments,
        // so it throws.
        int arity = calleeArities[i];
        check(arity >= static_cast<int>(f.params.size()),
              f.name + " emitted arity (" + std::to_string(arity) + ") < typed param count (" +
                  std::to_string(f.params.size()) + ")");
        for (int k = static_cast<int>(f.params.size()); k < arity; ++k)
          args += (k ? ", " : "") + std::string("ombrix_v_uninit()");
      }
      s += "  int _r = " + callees[i] + "(" + args + ");\n";
      if (f.retCType == "char*") {
        // The text is copied before the pop because it is reached through a handle of this frame.
        // The extra byte carries the terminator, a null string becomes an empty one, and a failed
        // malloc returns null to the host.
        s += "  const char* _s = ombrix_vh_str(_r);\n";
        s += "  if (!_s) _s = \"\";\n";
        s += "  size_t _n = strlen(_s);\n";
        s += "  char* _o = (char*)malloc(_n + 1);\n";
        s += "  if (_o) memcpy(_o, _s, _n + 1);\n";
        s += "  ombrix_call_pop();\n";
        s += "  return _o;\n";
      } else {
        bool whole = isIntegerType(f.retType) || f.retType == "bool";
        std::string getter = whole ? "ombrix_vh_int(_r)" : "ombrix_vh_num(_r)";
        // The value goes into a local first, since _r must be read while its frame is still open.
        s += "  " + f.retCType + " _v = (" + f.retCType + ")" + getter + ";\n";
        s += "  ombrix_call_pop();\n";
        s += "  return _v;\n";
      }
    }
    s += "}\n\n";
  }
  return s;
}

}  // namespace ombrix

namespace ombrix {

ShimConv shimConvOf(const Node* fn, const AnalysisResult& analysis) {
  ShimConv c;
  c.native = isNativeFunc(fn->fnName());
  // For a boxed function intParams stays empty and intRet false; renderTypedShim reads neither in
  // that case.
  if (!c.native) return c;
  // One entry per parameter, in order, keeps the flags aligned with the casts in the native call.
  for (size_t i = 0; i < fn->fnParams().size(); ++i)
    c.intParams.push_back(isIntParam(fn->fnName(), i, analysis));
  c.intRet = isNativeIntFunc(fn->fnName(), analysis);
  return c;
}

}  // namespace ombrix
