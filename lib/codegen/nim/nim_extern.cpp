// Extern functions: one Nim procedure per declaration, typed with C types,
// and the calls that marshal their arguments into it (or, in coupler mode,
// send a library extern's arguments as texts to the coupler process).
// Symbols are found when first called, as the interpreter finds them, so a
// missing header symbol is the run's "could not import" error, not a build
// failure, and the C library's prototypes never meet a second declaration.
#include "codegen/nim/nim_extern.hpp"

#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"
#include "runtime/gui/gui_calls.hpp"

namespace ombrix {

namespace {

const char* nimCType(ExternType t) {
  switch (t) {
    case etVoid:
      return "void";
    case etCInt:
      return "cint";
    case etCDouble:
      return "cdouble";
    case etCString:
      return "cstring";
    case etBool:
      return "bool";
    case etHandle:
      return "pointer";
    case etOutHandle:
      return "ptr pointer";
  }
  return "void";
}

const FuncInfo& externInfo(const CodegenCtx& ctx, const std::string& name) {
  const FuncInfo* fi = ctx.analysis.functions.find(name);
  if (!fi || !fi->isExtern) throw CodegenError("call of an unknown extern: " + name);
  return *fi;
}

std::string tagLit(const ExternTypeSpec& t) { return nimStrLit(t.handleTag); }

std::string ffiArgText(CodegenCtx& ctx, const Node* arg, const ExternTypeSpec& t) {
  switch (t.kind) {
    case etCInt:
      // NaN gives 0; the rest saturates to int64 and keeps its low 32 bits.
      return "ffiCInt(" + genFloatExpr(ctx, arg) + ")";
    case etCDouble:
      return "cdouble(" + genFloatExpr(ctx, arg) + ")";
    case etCString:
      return "cstring(" + genStrExpr(ctx, arg, "awkCONVFMT") + ")";
    case etBool:
      return "(" + genFloatExpr(ctx, arg) + " != 0.0)";
    case etHandle:
      return "ffiResolveHandle(" + tagLit(t) + ", " + genBoxedExpr(ctx, arg) + ")";
    case etVoid:
    case etOutHandle:
      break;
  }
  return "";
}

std::string couplerArgText(CodegenCtx& ctx, const Node* arg, ExternType t) {
  switch (t) {
    case etCInt:
      return "$(int(ffiCInt(" + genFloatExpr(ctx, arg) + ")))";
    case etCDouble:
      return "$(" + genFloatExpr(ctx, arg) + ")";
    case etCString:
    case etHandle:
      return genStrExpr(ctx, arg, "awkCONVFMT");
    case etBool:
      return "(if (" + genFloatExpr(ctx, arg) + ") != 0.0: \"1\" else: \"0\")";
    case etVoid:
    case etOutHandle:
      break;
  }
  return "";
}

// The store of a new handle into the argument an outhandle names.
std::string genLvalueWriteback(CodegenCtx& ctx, const Node* target, const std::string& value) {
  switch (target->kind()) {
    case nkVar:
      if (isNimSpecialVar(target->varName()))
        throw CodegenError("extern outhandle into a builtin global ('" + target->varName() +
                           "') is not supported");
      return storeText(ctx, target, value);
    case nkField:
    case nkIndex:
      return storeText(ctx, target, value);
    default:
      throw CodegenError("extern outhandle argument at line " + std::to_string(target->line) +
                         " must be an lvalue (a plain variable, field, or array element)");
  }
}

std::string blockOf(const Lines& lines) {
  std::string s = "(block:";
  for (const std::string& l : lines) s += "\n" + l;
  return s + ")";
}

// The value of an extern call: `value` itself when nothing is written back,
// else bound before the write-backs run; a void call's `stmt`, then "".
GenResult callResult(Lines lines, const std::string& stmt, const std::string& value, bool isFloat,
                     const Lines& writebacks) {
  GenResult r;
  if (value.empty()) {
    if (!stmt.empty()) lines.push_back("  " + stmt);
    lines.insert(lines.end(), writebacks.begin(), writebacks.end());
    lines.push_back("  newAwkValue(\"\")");
    r.code = blockOf(lines);
    return r;
  }
  r.isFloat = isFloat;
  if (lines.empty() && writebacks.empty()) {
    r.code = value;
    return r;
  }
  lines.push_back("  let rc = " + value);
  lines.insert(lines.end(), writebacks.begin(), writebacks.end());
  lines.push_back("  rc");
  r.code = blockOf(lines);
  return r;
}

GenResult genDirectCall(CodegenCtx& ctx, const Node* call, const FuncInfo& fi) {
  const std::vector<ExternTypeSpec>& ps = fi.externParamTypes;
  const NodeList& args = call->callArgs();
  const ExternTypeSpec& ret = fi.externRetType;
  const std::string name = externProcIdent(ctx, call->callName());
  Lines lines, writebacks;
  std::string argText;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) argText += ", ";
    if (ps[i].kind == etOutHandle) {
      std::string p = "outp" + std::to_string(i);
      lines.push_back("  var " + p + ": pointer");
      argText += "addr " + p;
      writebacks.push_back(
          "  " +
          genLvalueWriteback(ctx, args[i].get(), "ffiNewHandle(" + tagLit(ps[i]) + ", " + p + ")"));
      continue;
    }
    argText += ffiArgText(ctx, args[i].get(), ps[i]);
  }
  std::string c = name + "(" + argText + ")";
  switch (ret.kind) {
    case etVoid:
      return callResult(lines, c, "", false, writebacks);
    case etCString:
      return callResult(lines, "", "newAwkValue($(" + c + "))", false, writebacks);
    case etHandle:
      return callResult(lines, "", "ffiNewHandle(" + tagLit(ret) + ", " + c + ")", false,
                        writebacks);
    default:
      return callResult(lines, "", "float64(" + c + ")", true, writebacks);
  }
}

GenResult genExternCallCoupler(CodegenCtx& ctx, const Node* call, const FuncInfo& fi) {
  const std::vector<ExternTypeSpec>& ps = fi.externParamTypes;
  const NodeList& args = call->callArgs();
  const ExternType ret = fi.externRetType.kind;
  const std::string lit = nimStrLit(call->callName());
  Lines writebacks;
  std::string argText;
  int k = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (ps[i].kind == etOutHandle) {
      writebacks.push_back("  " +
                           genLvalueWriteback(ctx, args[i].get(),
                                              "newAwkValue(cplResp[" + std::to_string(++k) + "])"));
      continue;
    }
    if (!argText.empty()) argText += ", ";
    argText += couplerArgText(ctx, args[i].get(), ps[i].kind);
  }
  std::string cc = "couplerCall(" + lit + ", @[" + argText + "])";
  // With write-backs the response is bound first: they read its later texts.
  Lines lines;
  std::string resp = cc;
  if (!writebacks.empty()) {
    lines.push_back("  let cplResp = " + cc);
    resp = "cplResp";
  }
  if (ret == etVoid)
    return callResult(lines, writebacks.empty() ? "discard " + cc : "", "", false, writebacks);
  if (ret == etCString || ret == etHandle)
    return callResult(lines, "", "newAwkValue(" + resp + "[0])", false, writebacks);
  return callResult(lines, "", "couplerFloat(" + resp + "[0])", true, writebacks);
}

}  // namespace

std::string externProcIdent(CodegenCtx& ctx, const std::string& name) {
  return uniqueNimIdent(ctx, "g",
                        "\x1e"
                        "extern" +
                            name,
                        "ombrix_raw_" + name);
}

std::string genExternDecl(CodegenCtx& ctx, const Node* def) {
  const FuncInfo& fi = externInfo(ctx, def->extAwkName());
  if (ctx.ffiMode == fmCoupler && fi.externKind == xkDynlib) return "";
  std::string params, argList, types;
  for (size_t i = 0; i < fi.externParamTypes.size(); ++i) {
    std::string a = "a" + std::to_string(i);
    if (i > 0) {
      params += ", ";
      argList += ", ";
    }
    params += a + ": " + nimCType(fi.externParamTypes[i].kind);
    argList += a;
  }
  std::string result =
      fi.externRetType.kind == etVoid ? "" : std::string(": ") + nimCType(fi.externRetType.kind);
  std::string name = externProcIdent(ctx, def->extAwkName());
  std::string head = "proc " + name + "(" + params + ")" + result;
  std::string sym = nimStrLit(fi.externSymbol);
  // The symbol is found at the first call: in the extern's own library
  // files (Nim's loader would load them before the program starts, and add
  // a hint of its own to the message), in a declared library, in the
  // runtime (its own headers' functions) or in the program.
  std::string lookup;
  if (fi.externKind == xkDynlib && def->extLibName().empty())
    lookup = "ombrixDynlibSym(" + nimStrLit(fi.externHeaderOrLib) + ", " + sym + ")";
  else if (fi.externKind == xkDynlib)
    lookup = "ombrixLibSym(" + nimStrLit(def->extLibName()) + ", " +
             nimStrLit(fi.externHeaderOrLib) + ", " + sym + ")";
  else if (!builtinRuntimeHeader(fi.externHeaderOrLib).empty())
    lookup = "ombrixResidentSym(" + sym + ")";
  else
    lookup = "ombrixExternSym(" + sym + ")";
  std::string cache = name + "Sym";
  return "var " + cache + " {.threadvar.}: pointer\n" + head + " =\n  if " + cache +
         ".isNil: " + cache + " = " + lookup + "\n  cast[proc (" + params + ")" + result +
         " {.cdecl.}](" + cache + ")(" + argList + ")";
}

void genExternDecls(CodegenCtx& ctx, const Node* program, Lines& out) {
  bool any = false;
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkExternDef) continue;
    out.push_back(genExternDecl(ctx, item.get()));
    any = true;
  }
  if (any) out.push_back("");
}

namespace {

// A GUI function the runtime serves itself, declared with one of its own
// headers: every argument evaluated in order (an out-handle one is the empty
// string) and converted by the runtime's table whatever the declared types
// and count, as the interpreter calls it.
GenResult genResidentGuiCall(CodegenCtx& ctx, const Node* call, const FuncInfo& fi) {
  const std::vector<ExternTypeSpec>& ps = fi.externParamTypes;
  const NodeList& args = call->callArgs();
  std::string list;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) list += ", ";
    list += i < ps.size() && ps[i].kind == etOutHandle ? "newAwkValue(\"\")"
                                                       : genBoxedExpr(ctx, args[i].get());
  }
  return GenResult{"ffiGuiCall(" + nimStrLit(fi.externSymbol) + ", [" + list + "])"};
}

}  // namespace

GenResult genExternCall(CodegenCtx& ctx, const Node* call) {
  const FuncInfo& fi = externInfo(ctx, call->callName());
  const std::string& name = call->callName();
  if (fi.externKind == xkHeader && !builtinRuntimeHeader(fi.externHeaderOrLib).empty() &&
      isBuiltinGuiSymbol(fi.externSymbol))
    return genResidentGuiCall(ctx, call, fi);
  if (fi.externRetType.kind == etOutHandle)
    throw CodegenError("extern '" + name + "' cannot return outhandle");
  for (const ExternTypeSpec& p : fi.externParamTypes)
    if (p.kind == etVoid) throw CodegenError("extern '" + name + "': invalid parameter type");
  const NodeList& args = call->callArgs();
  if (args.size() != fi.externParamTypes.size()) {
    // The interpreter evaluates the arguments, then stops on the count,
    // after the output printed before.
    Lines lines;
    for (const NodeRef& a : args) lines.push_back("  discard " + genBoxedExpr(ctx, a.get()));
    lines.push_back("  ombrixFailAfterOutput(" +
                    nimStrLit("extern '" + name + "' takes " +
                              std::to_string(fi.externParamTypes.size()) + " argument(s), got " +
                              std::to_string(args.size())) +
                    ")");
    lines.push_back("  newAwkValue(\"\")");
    return GenResult{blockOf(lines)};
  }
  if (ctx.ffiMode == fmCoupler && fi.externKind == xkDynlib)
    return genExternCallCoupler(ctx, call, fi);
  return genDirectCall(ctx, call, fi);
}

}  // namespace ombrix
