// Any built-in call where a value handle is wanted: numeric results boxed
// once, string results boxed from C strings, the string functions boxed
// straight from native strings, and the rest from the value-handle
// dispatcher.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr.hpp"

namespace ombrix {

namespace {

bool isByteReader(std::string_view n) {
  return n == "dk_native_net_read" || n == "dk_native_udp_recvfrom" || n == "dk_native_tls_read" ||
         n == "dk_native_tls_read_timeout" || n == "dk_native_tls_read_nb";
}

}  // namespace

std::string vhBuiltinCallHandle(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  checkBuiltinSupported(name);
  // A 64-bit result keeps its exact decimal text, as the interpreter's does.
  if (name == "bn_get_int64") return "ombrix_v_int(" + emitBuiltinBigNum(call, cx) + ")";
  if (name == "i64" && args.size() == 1 && !isNativeNumExpr(call, cx)) {
    if (isNativeIntExpr(args[0].get(), cx.fnName, *cx.analysis, cx.localSlots))
      return "ombrix_v_int(" + emitIntCtx(args[0].get(), cx) + ")";
    return "ombrix_v_coerce_i64(" + argH(call, 0, cx).text + ")";
  }
  if (inNameList(numericBuiltinNames(), name))
    return "ombrix_v_num(" + emitBuiltinCallNum(call, cx) + ")";
  if (name == "substr") {
    if (args.size() != 2 && args.size() != 3)
      throw CEmitUnsupported("substr expects 2 or 3 arguments");
    return "ombrix_nstr_box(" + cemitSubstrNStr(call, cx) + ")";
  }
  if (name == "regex") {
    if (args.size() != 1) throw CEmitUnsupported("regex expects 1 argument");
    return "ombrix_make_regex(" + argS(call, 0, cx).text + ")";
  }
  if (name == "sprintf") return emitSprintfCall(call, cx, "ombrix_nstr_box");
  if (name == "toupper" || name == "tolower") {
    if (args.size() != 1) throw CEmitUnsupported(name + " expects 1 argument");
    // The result goes straight into a value; a field argument is read in
    // place rather than copied out first.
    if (const Node* a = args[0].get(); nstrReadsField(a, cx))
      return "ombrix_v_" + name + "_field(" + fieldNumText(a->fldExpr().get(), cx) + ")";
    return "ombrix_v_" + name + "_nstr(" + argN(call, 0, cx).text + ")";
  }
  if (name == "dk_native_fs_readlink" || name == "dk_native_io_read" || isByteReader(name) ||
      !inNameList(stringBuiltinNames(), name))
    return emitBuiltinCallVh(call, cx);
  return "ombrix_v_str(" + emitBuiltinCallStr(call, cx) + ")";
}

}  // namespace ombrix
