// Calls of extern (FFI) functions: arguments evaluated as value handles in
// call order, marshalled to the foreign C types as the interpreter
// marshals them, and the result boxed back; out-handle parameters write a
// second pointer back into a global after the call.
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "runtime/gui/gui_calls.hpp"

namespace ombrix {

namespace {

std::string emitExternArgC(const std::string& h, const ExternTypeSpec& t) {
  switch (t.kind) {
    case etCInt:
      // NaN gives 0, the rest saturates to int64 and keeps its low 32 bits.
      return "ombrix_ffi_cint(ombrix_vh_num(" + h + "))";
    case etCDouble:
      return "ombrix_vh_num(" + h + ")";
    case etCString:
      return "ombrix_vh_str(" + h + ")";
    case etBool:
      return "(ombrix_vh_num(" + h + ") != 0.0)";
    case etHandle:
      return "ombrix_ffi_resolve_handle(" + cStrLit(t.handleTag) + ", " + h + ")";
    case etOutHandle:
      throw CEmitUnsupported("internal: etOutHandle marshaled inline");
    default:
      throw CEmitUnsupported("void is not a valid extern parameter type");
  }
}

std::string emitExternRetWrap(const std::string& r, const ExternTypeSpec& t) {
  switch (t.kind) {
    case etVoid:
      return "(" + r + ", ombrix_v_str(\"\"))";
    case etCInt:
    case etCDouble:
      return "ombrix_v_num((double)(" + r + "))";
    case etBool:
      // A C bool fills the low byte of the register only.
      return "ombrix_v_num((((" + r + ") & 0xff) != 0) ? 1.0 : 0.0)";
    case etCString:
      return "({ const char* _awk_rs = (" + r + "); ombrix_v_str(_awk_rs ? _awk_rs : \"\"); })";
    case etHandle:
      return "ombrix_ffi_new_handle(" + cStrLit(t.handleTag) + ", " + r + ")";
    default:
      throw CEmitUnsupported("extern cannot return outhandle");
  }
}

std::string emitOutHandleWriteback(const Node* arg, const std::string& tag, const std::string& tmp,
                                   LowerCtx& cx) {
  if (!arg || arg->kind() != nkVar)
    throw CEmitUnsupported("emit-c extern: an outhandle argument must be a plain variable");
  const std::string& v = arg->varName();
  if (cx.localSlots.contains(v))
    throw CEmitUnsupported(
        "emit-c extern: an outhandle into a function-local variable is not yet supported");
  const int* g = cx.varSlots->find(v);
  if (!g)
    throw CEmitUnsupported("emit-c extern: outhandle target variable '" + v +
                           "' is not registered");
  if (cx.analysis->nativeIntGlobals.contains(v))
    throw CEmitUnsupported("emit-c extern: outhandle target variable '" + v +
                           "' is held in a C variable");
  return "ombrix_g_set_vh(" + std::to_string(*g) + ", ombrix_ffi_new_handle(" + cStrLit(tag) +
         ", " + tmp + "));";
}

// The interpreter calls through six integer-class and eight double slots.
void refuseBeyondSlots(const std::string& name, const std::vector<ExternTypeSpec>& ps) {
  int ints = 0, dbls = 0;
  for (const ExternTypeSpec& p : ps) (p.kind == etCDouble ? dbls : ints)++;
  if (dbls > 8)
    throw CEmitUnsupported("extern '" + name +
                           "': more than 8 cdouble parameters are not supported by --interp");
  if (ints > 6)
    throw CEmitUnsupported("extern '" + name +
                           "': more than 6 integer-class parameters are not supported by --interp");
}

// A GUI function the runtime serves itself, declared with one of its own
// headers: every argument evaluated in order (an out-handle one is the
// empty string), converted by the runtime's table whatever the declared
// types and count.
std::string emitResidentCall(const Node* call, const FuncInfo& f, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  const std::vector<ExternTypeSpec>& ps = f.externParamTypes;
  std::vector<COperand> ops;
  for (size_t i = 0; i < args.size(); ++i) {
    bool out = i < ps.size() && ps[i].kind == etOutHandle;
    ops.push_back({"int", out ? "ombrix_v_str(\"\")" : vHandle(args[i].get(), cx),
                   out ? nullptr : args[i].get()});
  }
  std::string decls = bindInCallOrder(ops, cx);
  std::string list;
  for (const COperand& o : ops) list += (list.empty() ? "" : ", ") + o.text;
  std::string arr = ops.empty() ? "(const int*)0" : "(const int[]){" + list + "}";
  return withDecls(decls, "ombrix_gui_call(" + cStrLit(f.externSymbol) + ", " + arr + ", " +
                              std::to_string(ops.size()) + ")");
}

bool isResidentExtern(const FuncInfo& f) {
  return f.externKind == xkHeader && !builtinRuntimeHeader(f.externHeaderOrLib).empty() &&
         isBuiltinGuiSymbol(f.externSymbol);
}

}  // namespace

std::string emitExternCall(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const FuncInfo* f = cx.analysis->functions.find(name);
  if (!f || !f->isExtern) throw CEmitUnsupported("call of an unknown extern: " + name);
  if (isResidentExtern(*f)) {
    if (!call->callArgNames().empty())
      for (const std::string& n : call->callArgNames())
        if (!n.empty()) throw CEmitUnsupported("named arguments in a call of extern " + name);
    return emitResidentCall(call, *f, cx);
  }
  const std::vector<ExternTypeSpec>& ps = f->externParamTypes;
  const NodeList& args = call->callArgs();
  // A count that differs from the declaration's ends the run once the
  // arguments have been evaluated, as in the interpreter; dropping the
  // surplus would print a result for a call that cannot be made.
  if (args.size() != ps.size()) {
    std::string s = "({ ";
    for (const NodeRef& a : args) s += "(void)(" + vHandle(a.get(), cx) + "); ";
    return s + "ombrix_extern_arity_fail(" + cStrLit(name) + ", " + std::to_string(ps.size()) +
           ", " + std::to_string(args.size()) + "); })";
  }
  for (const ExternTypeSpec& p : ps)
    if (p.kind == etVoid) throw CEmitUnsupported("void is not a valid extern parameter type");
  if (f->externRetType.kind == etOutHandle)
    throw CEmitUnsupported("extern cannot return outhandle");
  refuseBeyondSlots(name, ps);
  if (!call->callArgNames().empty())
    for (const std::string& n : call->callArgNames())
      if (!n.empty()) throw CEmitUnsupported("named arguments in a call of extern " + name);

  const CEmitState& st = cemitState();
  std::string callee = f->externSymbol;
  if (f->externKind == xkDynlib) {
    if (const std::string* stub = st.dynlibExterns.find(name)) callee = *stub;
  } else {
    // Found once per call site, in the program's own symbols, as the
    // interpreter finds a header extern's.
    callee = "({ static void* _awk_xs = NULL; if (_awk_xs == NULL) _awk_xs = ombrix_extern_sym(" +
             cStrLit(callee) + "); (" + externCTypeName(f->externRetType.kind) + " (*)(" +
             cgenDynlibParamList(*f) + "))_awk_xs; })";
  }

  // Every argument but an out-handle is evaluated, in call order.
  std::vector<COperand> ops;
  std::vector<size_t> opOfArg(args.size(), size_t(-1));
  for (size_t i = 0; i < args.size(); ++i) {
    if (ps[i].kind == etOutHandle) continue;
    opOfArg[i] = ops.size();
    ops.push_back({"int", vHandle(args[i].get(), cx), args[i].get()});
  }
  std::string decls = bindInCallOrder(ops, cx);
  std::string argText;
  std::vector<std::string> writebacks;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) argText += ", ";
    if (ps[i].kind == etOutHandle) {
      std::string t = "_awk_out" + std::to_string(i);
      decls += "void* " + t + " = NULL; ";
      argText += "&" + t;
      writebacks.push_back(emitOutHandleWriteback(args[i].get(), ps[i].handleTag, t, cx));
      continue;
    }
    argText += emitExternArgC(ops[opOfArg[i]].text, ps[i]);
  }
  std::string c = callee + "(" + argText + ")";
  if (writebacks.empty()) return withDecls(decls, emitExternRetWrap(c, f->externRetType));
  std::string wb;
  for (const std::string& w : writebacks) wb += w + " ";
  if (f->externRetType.kind == etVoid)
    return "({ " + decls + c + "; " + wb + "ombrix_v_str(\"\"); })";
  return "({ " + decls + externCTypeName(f->externRetType.kind) + " _rc = " + c + "; " + wb +
         emitExternRetWrap("_rc", f->externRetType) + "; })";
}

}  // namespace ombrix
