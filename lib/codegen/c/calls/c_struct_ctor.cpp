// Struct construction from a call of the struct's name, and calls through a
// variable that holds a callable value. Arguments are evaluated in call
// order.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

bool hasNamedArg(const StrList& names) {
  for (const std::string& n : names)
    if (!n.empty()) return true;
  return false;
}

// One ombrix_struct_arg_t element. Native numbers go in their own members;
// anything else as a value handle, which the runtime converts to the
// field's type as every other store does.
std::string structArgText(const Node* arg, std::string_view fieldType, std::string& ctype,
                          LowerCtx& cx) {
  FieldReprKind k = frBoxed;
  if (!fieldType.empty()) {
    static constexpr std::string_view kInts[] = {"i8",  "u8",  "i16", "u16",  "i32", "u32",
                                                 "i64", "u64", "int", "uint", "byte"};
    for (std::string_view t : kInts)
      if (t == fieldType) k = frInt;
    if (fieldType == "f32" || fieldType == "f64" || fieldType == "float") k = frFloat;
    if (fieldType == "str") k = frStr;
  }
  if (k == frInt) {
    // Its digits, which the literal's double would round.
    if (std::string h = wideLiteralHandle(arg); !h.empty()) {
      ctype = "int";
      return h;
    }
  }
  if (k == frInt && isNativeIntExpr(arg, cx.fnName, *cx.analysis, cx.localSlots)) {
    ctype = "long long";
    return emitIntCtx(arg, cx);
  }
  // The conversion the checks put around an int or i64 argument keeps a
  // wide integer text whole, as a store into the field does.
  if (k == frInt)
    if (std::string h = coerceElemHandleC(arg, cx); !h.empty()) {
      ctype = "int";
      return h;
    }
  if (k == frFloat && isNativeNumExpr(arg, cx)) {
    ctype = "double";
    return "(double)(" + emitExpr(arg, cx) + ")";
  }
  ctype = "int";
  return vHandle(arg, cx);
}

std::string structElement(std::string_view ctype, const std::string& text,
                          std::string_view fieldType) {
  if (ctype == "long long") return "{0, " + text + ", 0.0, 0}";
  if (ctype == "double") return "{1, 0, " + text + ", 0}";
  return std::string(fieldType == "str" ? "{2" : "{3") + ", 0, 0.0, " + text + "}";
}

}  // namespace

std::string emitStructConstruct(const Node* call, LowerCtx& cx) {
  const std::string& sname = call->callName();
  const CEmitState& st = cemitState();
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* typesp = st.structFieldTypes.find(sname);
  const std::vector<std::string>& types = typesp ? *typesp : kNone;
  const NodeList& args = call->callArgs();
  // The parser takes constructor arguments by position only.
  if (hasNamedArg(call->callArgNames()))
    throw CEmitUnsupported("named arguments in the constructor of struct " + sname);
  std::vector<int64_t> byField;
  for (size_t i = 0; i < args.size(); ++i) byField.push_back(int64_t(i));
  std::vector<COperand> ops(args.size());
  std::vector<std::string> fieldTypeOfArg(args.size());
  for (size_t f = 0; f < byField.size(); ++f)
    fieldTypeOfArg[size_t(byField[f])] = f < types.size() ? types[f] : "";
  for (size_t i = 0; i < args.size(); ++i) {
    ops[i].node = args[i].get();
    ops[i].text = structArgText(args[i].get(), fieldTypeOfArg[i], ops[i].ctype, cx);
  }
  std::string decls = bindInCallOrder(ops, cx);
  std::string arr;
  for (size_t f = 0; f < byField.size(); ++f) {
    const COperand& op = ops[size_t(byField[f])];
    arr += (f ? ", " : "") + structElement(op.ctype, op.text, fieldTypeOfArg[size_t(byField[f])]);
  }
  arr = byField.empty() ? "(ombrix_struct_arg_t*)0" : "(ombrix_struct_arg_t[]){" + arr + "}";
  return withDecls(decls, "ombrix_struct_construct_native(" + cStrLit(sname) + ", " + arr + ", " +
                              std::to_string(byField.size()) + ")");
}

std::string vhCallableVarHandle(const Node* call, LowerCtx& cx) {
  // Without a hatch no value is a hatch handle: the method names a
  // function, and calling one that does not exist fails as it does below.
  if (call->callFromMethodSugar() && cemitState().hasAnyHatch)
    throw CEmitUnsupported(
        "await / async RPC on a hatch handle is interp-only for now (--emit-c has no embedded "
        "interpreter); run with --interp");
  NodeRef callee = newVar(call->callName(), call->line, call->col, call->srcFile);
  std::vector<COperand> ops;
  // A name that holds no function value is no function at all: the call
  // stops before any argument runs, as the interpreter's does.
  // A name no scope holds is unset: the check fails as for an unset variable.
  // An array there is read as a value first, which fails as such a read.
  const std::string& name = call->callName();
  bool local = cx.localSlots.find(name);
  bool array =
      local ? !cx.fnName.empty() && isArrayParam(cx.fnName, name, *cx.analysis)
            : (cx.arrSlots && cx.arrSlots->find(name)) || name == "ENVIRON" || name == "ARGV";
  bool held = !array && (local || (cx.varSlots && cx.varSlots->find(name)));
  std::string failure = array ? "ombrix: can't read array value in scalar context"
                              : "ombrix: call to undefined function '" + name + "' at line " +
                                    std::to_string(call->line);
  ops.push_back({"int",
                 "ombrix_check_callable(" +
                     (held ? vHandle(callee.get(), cx) : std::string("ombrix_v_uninit()")) + ", " +
                     cStrLit(failure) + ")",
                 callee.get()});
  for (const NodeRef& a : call->callArgs()) ops.push_back({"int", vHandle(a.get(), cx), a.get()});
  std::string decls = bindInCallOrder(ops, cx);
  std::vector<std::string> hs;
  for (size_t i = 1; i < ops.size(); ++i) hs.push_back(ops[i].text);
  std::string n = std::to_string(hs.size());
  const StrList& names = call->callArgNames();
  if (names.empty())
    return withDecls(decls,
                     "ombrix_invoke(" + ops[0].text + ", " + handleArrayText(hs) + ", " + n + ")");
  return withDecls(decls, "ombrix_invoke_named(" + ops[0].text + ", " + handleArrayText(hs) + ", " +
                              n + ", " + nameArrayText(names) + ", " +
                              std::to_string(names.size()) + ")");
}

}  // namespace ombrix
