// Built-in calls whose value is wanted as a C string: the string functions,
// a big number's text, and the native reads and queries that return text.
// A runtime call that returns a handle is read back with ombrix_vh_str, one
// that returns a native string with ombrix_nstr_cstr.
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

namespace {

void exactlyOne(const Node* call) {
  if (call->callArgs().size() != 1)
    throw CEmitUnsupported(call->callName() + " expects 1 argument");
}

}  // namespace

std::string emitSprintfCall(const Node* call, LowerCtx& cx, std::string_view wrap) {
  const NodeList& args = call->callArgs();
  if (args.empty()) throw CEmitUnsupported("sprintf expects at least 1 argument");
  // A comma expression is sequenced: the values are pushed left to right,
  // after the format when it must come first. The runtime keeps one list
  // per pending call, so a sprintf nested in a value or in the format has
  // its own.
  FirstFormat ff = bindFormatFirst(args, cx);
  std::string s = "(ombrix_pf_begin()";
  for (size_t i = 1; i < args.size(); ++i) s += ", ombrix_pf_push(" + argH(call, i, cx).text + ")";
  // The format keeps its length: a NUL byte in it is output.
  std::string r = "ombrix_sprintf_do_n(" + ff.text + ")";
  s += ", " + (wrap.empty() ? r : std::string(wrap) + "(" + r + ")") + ")";
  return ff.decl.empty() ? s : "({ " + ff.decl + s + "; })";
}

std::string emitBuiltinCallNStr(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if ((name == "toupper" || name == "tolower") && args.size() == 1)
    return "ombrix_bi_" + name + "_nstr(" + argN(call, 0, cx).text + ")";
  if (name == "substr" && (args.size() == 2 || args.size() == 3)) return cemitSubstrNStr(call, cx);
  if (name == "sprintf" && !args.empty()) return emitSprintfCall(call, cx, "");
  return "";
}

std::string emitBuiltinCallStr(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (name == "str") {
    exactlyOne(call);
    return argS(call, 0, cx).text;
  }
  if (name == "toupper" || name == "tolower") {
    exactlyOne(call);
    return "ombrix_nstr_cstr(ombrix_bi_" + name + "_nstr(" + argN(call, 0, cx).text + "))";
  }
  if (name == "substr") {
    if (args.size() != 2 && args.size() != 3)
      throw CEmitUnsupported("substr expects 2 or 3 arguments");
    return "ombrix_nstr_cstr(" + cemitSubstrNStr(call, cx) + ")";
  }
  if (name == "sprintf") return emitSprintfCall(call, cx, "ombrix_nstr_cstr");
  if (name == "regex") {
    exactlyOne(call);
    return "ombrix_vh_str(ombrix_make_regex(" + argS(call, 0, cx).text + "))";
  }
  if (name == "bn_to_str") {
    exactlyOne(call);
    return "ombrix_vh_str(ombrix_bn_to_str_vh(" + argI(call, 0, cx).text + "))";
  }
  if (name == "dk_native_tls_last_status") return "ombrix_vh_str(ombrix_tls_last_status())";
  if (inNameList(stringBuiltinNames(), name)) {
    if (const OptArgCallRow* r = findOptArgCall(name); r && !r->numeric)
      return "ombrix_vh_str(" + emitHandleCallWithDefaults(*r, call, cx) + ")";
    if (const VhTableRow* r = findVhTableRow(name)) {
      needArgs(call, size_t(r->argc),
               std::to_string(r->argc) + (r->argc == 1 ? " argument" : " arguments"));
      return "ombrix_vh_str(" + handleRowCall(r->cfunc, r->argc, call, cx) + ")";
    }
  }
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + name);
}

}  // namespace ombrix
