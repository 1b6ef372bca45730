// Function values: lambdas, named functions taken as values, and calls of
// them.
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isSpecialName(const std::string& n) {
  static const std::set<std::string> kSpecial = {
      "NR",      "FNR",  "NF",     "FS",      "OFS",  "ORS",      "RS",      "SUBSEP",
      "CONVFMT", "OFMT", "RSTART", "RLENGTH", "ARGC", "FILENAME", "ENVIRON", "ARGV"};
  return kSpecial.count(n) != 0;
}

}  // namespace

// A lambda captures the values its free names have when it is evaluated;
// every call starts from those values again, so what the body assigns stays
// inside that call. AWK arrays and the special variables are not captured:
// the body reaches them directly.
TsExpr TsEmitter::lambda(const Node* n) {
  const StrList& params = n->lamParams();
  for (const NodeRef& d : n->lamDefaults())
    if (d) fail("lambda parameters with defaults have no TypeScript lowering", n);
  for (const TypeExprRef& t : n->lamParamTypes())
    if (t && (!t->params.empty() || structs.count(t->name)))
      fail("lambda parameters of type " + t->name + " have no TypeScript lowering", n);
  if (n->lamRetType()) fail("lambdas with a declared result have no TypeScript lowering", n);
  std::vector<std::string> captured;
  std::set<std::string> seen(params.begin(), params.end());
  auto capture = [&](const std::string& name) {
    if (name.empty() || isSpecialName(name) || isArrayName(name) || functions.count(name)) return;
    // A static's storage and guard are the program's own, kept across calls.
    if (name.rfind("__ombrix_static_", 0) == 0) return;
    if (seen.insert(name).second) captured.push_back(name);
  };
  walkPreOrder(n->lamBody().get(), [&](const Node* x) {
    switch (x->kind()) {
      case nkVar:
        if (!x->varIsFuncRef()) capture(x->varName());
        break;
      case nkIndex:
        capture(x->idxArr());
        break;
      case nkIn:
        capture(x->inArr());
        break;
      case nkDelete:
        capture(x->delArr());
        break;
      case nkForIn:
        capture(x->fiArr());
        capture(x->fiVar());
        break;
      case nkGetline:
      case nkGetval:
        fail("a lambda that reads input has no TypeScript lowering", x);
      case nkCall:
        if (asyncFns.count(x->callName()))
          fail("a lambda that calls the input-reading function " + x->callName() +
                   " has no TypeScript lowering",
               x);
        break;
      default:
        break;
    }
    return true;
  });
  // The captured values, read where the lambda stands.
  std::string capParams, capArgs;
  std::vector<std::string> capIds;
  for (size_t i = 0; i < captured.size(); i++) {
    std::string c = "__c" + std::to_string(++counter);
    capIds.push_back(c);
    capParams += (i ? ", " : "") + c + ": AwkVal";
    capArgs += (i ? ", " : "") + std::string("rt_share(") + varRead(captured[i], n) + ")";
  }
  // The body, with the parameters and the captured names as its own
  // variables.
  std::string args = "__a" + std::to_string(++counter);
  int savedIndent = indent;
  bool savedMain = inMain;
  const NodeList* savedRest = restStmts;
  size_t savedFrom = restFrom;
  indent = 1;
  inMain = false;
  lambdaDepth++;
  std::map<std::string, TsLocal> frame;
  std::string head;
  for (size_t i = 0; i < captured.size(); i++) {
    std::string id = "v_" + tsSafeIdent(captured[i]) + "_" + std::to_string(++counter);
    frame[captured[i]] = TsLocal{id, "", false};
    head += "  let " + id + ": AwkVal = rt_share(" + capIds[i] + ");\n";
  }
  const TypeList& types = n->lamParamTypes();
  for (size_t i = 0; i < params.size(); i++) {
    std::string id = "v_" + tsSafeIdent(params[i]) + "_" + std::to_string(++counter);
    std::string type =
        i < types.size() && types[i] && types[i]->name != "any" ? types[i]->name : "";
    frame[params[i]] = TsLocal{id, type, false};
    std::string a = args + "[" + std::to_string(i) + "]";
    head += "  let " + id + ": AwkVal = " + coerce(type, {a, tyVal}, n) + ";\n";
  }
  scopes.push_back(std::move(frame));
  std::string body;
  indent = 0;
  this->body(n->lamBody().get(), body);
  scopes.pop_back();
  lambdaDepth--;
  indent = savedIndent;
  inMain = savedMain;
  restStmts = savedRest;
  restFrom = savedFrom;
  std::string fn =
      "new RtFn((" + args + ": AwkVal[]): AwkVal => {\n" + head + body + "  return undefined;\n})";
  if (captured.empty()) return {"(" + fn + ")", tyVal};
  return {"((" + capParams + "): RtFn => " + fn + ")(" + capArgs + ")", tyVal};
}

// A named function as a value: a call of it with the arguments given.
TsExpr TsEmitter::fnValue(const std::string& name, const Node* at) {
  const Node* def = nullptr;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef && item->fnName() == name) def = item.get();
  if (!def) fail("the function value " + name + " has no TypeScript lowering", at);
  if (asyncFns.count(name))
    fail("the input-reading function " + name + " as a value has no TypeScript lowering", at);
  const FuncInfo* fi = analysis.functions.find(name);
  std::string a = "__a" + std::to_string(++counter);
  std::string s;
  for (size_t i = 0; i < def->fnParams().size(); i++) {
    const VarInfo* vi = fi ? fi->locals.find(def->fnParams()[i]) : nullptr;
    if (vi && vi->kind == vkArray)
      fail("the function value " + name + " takes an array and has no TypeScript lowering", at);
    s += (i ? ", " : "") + a + "[" + std::to_string(i) + "]";
  }
  return {"(new RtFn((" + a + ": AwkVal[]): AwkVal => " + fnIdent(name) + "(" + s + ")))", tyVal};
}

// callee.(args): the callee first, then the arguments, left to right.
TsExpr TsEmitter::invoke(const std::string& callee, const NodeList& args, const Node* at) {
  std::string s;
  for (size_t i = 0; i < args.size(); i++) {
    const Node* a = args[i].get();
    s += (i ? ", " : "") + shared(a, expr(a));
  }
  return {"rt_invoke(" + callee + ", [" + s + "], " + std::to_string(at ? at->line : 0) + ")",
          tyVal};
}

}  // namespace ombrix
