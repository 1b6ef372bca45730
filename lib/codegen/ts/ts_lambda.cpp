// Function values: lambdas, named functions taken as values, and calls of
// them.
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/lambda_callers.hpp"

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
TsExpr TsEmitter::emitTsLambda(const Node* n) {
  const StrList& params = n->lamParams();
  const NodeList& defaults = n->lamDefaults();
  // A collection parameter with element types binds what it is given as it
  // is, as a named function's does.
  for (const TypeExprRef& t : n->lamParamTypes())
    if (t && ((!t->params.empty() && !isCollectionType(t->name)) || structs.count(t->name)))
      tsErr("lambda parameters of type " + t->name + " have no TypeScript lowering", n);
  // A declared result converts nothing: a call gives what the body returns.
  std::vector<std::string> captured;
  std::set<std::string> seen(params.begin(), params.end());
  auto capture = [&](const std::string& name) {
    if (name.empty() || isSpecialName(name) || isArrayName(name) || fnNames.count(name)) return;
    // A static's storage and guard are the program's own, kept across calls.
    if (name.rfind("__ombrix_static_", 0) == 0) return;
    if (seen.insert(name).second) captured.push_back(name);
  };
  auto visit = [&](const Node* x) {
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
      case nkCall:
        // A call of a name that is no function or struct goes through the
        // callable value the name holds: that value is captured too.
        if (!x->callIsBuiltin() && !x->callFromMethodSugar() && x->nsPath().empty() &&
            !structs.count(x->callName()) && !externs.count(x->callName()))
          capture(x->callName());
        break;
      default:
        break;
    }
    return true;
  };
  walkPreOrder(n->lamBody().get(), visit);
  // An array parameter of the code making the lambda has no value to copy
  // into it: as in the interpreter, evaluating the lambda stops the run.
  if (curFn && namesEnclosingArray(n, {})) return {kTsArrayValueFailure, tyVal};
  // A captured name or parameter a freeze in the body names has its slot
  // flagged, for the one call: each call binds them anew.
  std::set<std::string> frozenHere;
  walkPreOrder(n->lamBody().get(), [&](const Node* x) {
    if (x->kind() == nkFreeze && x->freezeTarget()->kind() == nkVar)
      frozenHere.insert(x->freezeTarget()->varName());
    return true;
  });
  // A default is evaluated when a call leaves its parameter out, in the
  // scope of that call: a local of the code that made the lambda is not
  // the name it reads there, and a global is read as it is then.
  for (const NodeRef& d : defaults)
    if (d)
      walkPreOrder(d.get(), [&](const Node* x) {
        const std::string* name = x->kind() == nkVar && !x->varIsFuncRef() ? &x->varName()
                                  : x->kind() == nkIndex                   ? &x->idxArr()
                                                                           : nullptr;
        if (name && isLocal(*name))
          tsErr("a lambda default reading the enclosing local '" + *name +
                    "' has no TypeScript lowering",
                x);
        return true;
      });
  // Where code that calls function values binds a name a default reads,
  // the default reads that binding when such code calls the lambda.
  for (const NodeRef& d : defaults)
    if (const std::string* name = d ? defaultReadOf(d.get(), lambdaCallerBound) : nullptr)
      tsErr("a lambda default reading '" + *name +
                "', which code calling function values binds, has no TypeScript lowering",
            d.get());
  // The captured values, read where the lambda stands.
  std::string capParams, capArgs;
  std::vector<std::string> capIds;
  for (size_t i = 0; i < captured.size(); i++) {
    std::string c = "__c" + std::to_string(++counter);
    capIds.push_back(c);
    capParams += (i ? ", " : "") + c + ": AwkVal";
    capArgs += (i ? ", " : "") + varRead(captured[i], n);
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
  // The lambda is a frame of its own: its temporaries are its calls' own.
  const bool isAsync = lambdaMayYield(n);
  enterOwner(*this, isAsync, "lambda");
  std::string head;
  for (size_t i = 0; i < captured.size(); i++) {
    std::string id = declareLocal(*this, captured[i], tyVal, nullptr);
    bool freezable = frozenHere.count(captured[i]) != 0;
    innermostScope(*this)[captured[i]].freezable = freezable;
    // A captured collection is the enclosing code's own: the body's stores
    // and deletes reach it.
    head += "  let " + id + ": AwkVal = rt_pin(" + capIds[i] + ");\n";
    if (freezable) head += "  let " + id + "_frozen: boolean = false;\n";
  }
  const TypeList& types = n->lamParamTypes();
  // Defaults see the captured names, not the parameters: each parameter is
  // declared in a scope of its own and joins the frame after the last.
  std::vector<std::pair<std::string, TsLocal>> paramLocals;
  for (size_t i = 0; i < params.size(); i++) {
    scopes.emplace_back();
    std::string id = declareLocal(*this, params[i], tyVal, nullptr);
    TsLocal local = std::move(scopes.back()[params[i]]);
    scopes.pop_back();
    // A bool or str parameter of a lambda takes its argument as it is, and
    // so do later stores into it: only numeric types convert a lambda's
    // argument.
    std::string type = i < types.size() && types[i] && types[i]->name != "any" &&
                               types[i]->name != "bool" && types[i]->name != "str"
                           ? types[i]->name
                           : "";
    bool freezable = frozenHere.count(params[i]) != 0;
    // An integer parameter holds the number its argument converts to, and
    // the body computes over it in doubles, as over any number.
    const bool intParam = type == "int" || type == "i64" || narrowRange(type);
    // A float one converts its argument alone: what the body stores there
    // is kept as given, as in the interpreter.
    const bool floatParam = type == "float" || type == "f64" || type == "f32";
    local.type = intParam || floatParam ? "" : type;
    local.freezable = freezable;
    local.lambdaParam = true;
    paramLocals.emplace_back(params[i], std::move(local));
    // A parameter the call leaves out is empty, or its default.
    std::string a = args + "[" + std::to_string(i) + "]";
    const Node* d = i < defaults.size() ? defaults[i].get() : nullptr;
    std::string missing = "\"\"";
    if (d) {
      // The captured copies are the body's: the default reads the globals.
      auto& own = innermostScope(*this);
      std::vector<std::pair<std::string, TsLocal>> hidden;
      for (const std::string& c : captured)
        if (auto f = own.find(c); f != own.end()) {
          hidden.emplace_back(c, std::move(f->second));
          own.erase(f);
        }
      missing = shared(d, emitTsExpr(d));
      for (auto& [name, local] : hidden) own[name] = std::move(local);
    }
    std::string v = "(" + std::to_string(i) + " in " + args + " ? " + a + " : " + missing + ")";
    // An integer parameter truncates what it is given, saturating at the
    // 64-bit range and wrapping to its width.
    std::string c = intParam ? "rt_coerce_num(" + tsQuote(type) + ", rt_num(" + v + "))"
                             : coerce(type, {v, tyVal}, n);
    head += "  let " + id + ": AwkVal = " + c + ";\n";
    if (freezable) head += "  let " + id + "_frozen: boolean = false;\n";
  }
  // A name given twice is its first parameter, as in the interpreter.
  std::set<std::string> joined;
  for (auto& [name, local] : paramLocals)
    if (joined.insert(name).second) innermostScope(*this)[name] = local;
  std::string body;
  indent = 0;
  this->emitTsBody(n->lamBody().get(), body, false);
  const TsOwner frame = popTsOwner(*this);
  lambdaDepth--;
  indent = savedIndent;
  inMain = savedMain;
  restStmts = savedRest;
  restFrom = savedFrom;
  std::string names;
  for (size_t i = 0; i < params.size(); i++) names += (i ? ", " : "") + tsQuote(params[i]);
  // One that may wait is an async function, whose calls are awaited.
  std::string fn =
      std::string(isAsync ? "rt_fn_async(async (" : "new RtFn((") + args +
      (isAsync ? ": AwkVal[]): Promise<AwkVal> => {\n" : ": AwkVal[]): AwkVal => {\n") + head +
      emitTsHoistedLets(frame, "  ") + body + "  return undefined;\n}, [" + names + "])";
  if (captured.empty()) return {"(" + fn + ")", tyVal};
  return {"((" + capParams + "): RtFn => " + fn + ")(" + capArgs + ")", tyVal};
}

namespace {

void letNamesOf(const Node* n, std::set<std::string>& out) {
  if (!n || n->kind() == nkLambda) return;
  if (n->kind() == nkLet) out.insert(n->declName());
  forEachChild(n, [&](const Node* c) { letNamesOf(c, out); });
}

}  // namespace

// Whether the lambda's body (nested lambdas included) names an array
// parameter of the enclosing function that none of its own names shadows.
bool TsEmitter::namesEnclosingArray(const Node* lam, std::set<std::string> bound) const {
  for (const std::string& p : lam->lamParams()) bound.insert(p);
  letNamesOf(lam->lamBody().get(), bound);
  bool found = false;
  std::function<void(const Node*)> walk = [&](const Node* x) {
    if (!x || found) return;
    if (x->kind() == nkLambda) {
      found = namesEnclosingArray(x, bound);
      return;
    }
    const std::string* name = nullptr;
    if (x->kind() == nkVar && !x->varIsFuncRef())
      name = &x->varName();
    else if (ArrayUse u = arrayUseOf(x); u.name && u.nsScope->empty())
      name = u.name;
    if (name && !bound.count(*name) && !isSpecialName(*name) && isLocal(*name) &&
        isArrayName(*name)) {
      found = true;
      return;
    }
    forEachChild(x, [&](const Node* c) { walk(c); });
  };
  walk(lam->lamBody().get());
  return found;
}

// A named function as a value: a call of it with the arguments given.
TsExpr TsEmitter::fnValue(const std::string& name, const Node* at) {
  // Only calls reach a file's own private function; a value of the name is
  // the last one defined, as in the interpreter.
  const Node* def = calleeDef(name, nullptr);
  if (!def) tsErr("the function value " + name + " has no TypeScript lowering", at);
  // A function that waits is a value whose calls are awaited.
  const bool isAsync = yielders.count(fnKey(def)) != 0;
  std::string a = "__a" + std::to_string(++counter);
  std::string s, names;
  for (size_t i = 0; i < def->fnParams().size(); i++) {
    if (arrays.count(fnKey(def) + "\t" + def->fnParams()[i]))
      tsErr("the function value " + name + " takes an array and has no TypeScript lowering", at);
    // An argument left out is the empty text.
    std::string k = std::to_string(i);
    s += (i ? ", " : "") +
         numParamArg(def, i, "(" + k + " in " + a + " ? " + a + "[" + k + "] : \"\")", tyVal);
    names += (i ? ", " : "") + tsQuote(def->fnParams()[i]);
  }
  return {std::string(isAsync ? "(rt_fn_async((" : "(new RtFn((") + a +
              (isAsync ? ": AwkVal[]): Promise<AwkVal> => " : ": AwkVal[]): AwkVal => ") +
              (returnsVoid(def) ? "(" + tsFnName(def) + "(" + s + ") as any)"
                                : tsFnName(def) + "(" + s + ")") +
              ", [" + names + "]))",
          tyVal};
}

// callee.(args): the callee first, checked to be callable, then the
// arguments, left to right. Named arguments bind by the callee's parameter
// names when it is called. f(args) of a name holding no function fails as a
// call of an undefined function, callee.(args) as an invocation.
TsExpr TsEmitter::invoke(const std::string& callee, const NodeList& args, const StrList& argNames,
                         const Node* at) {
  std::string line = std::to_string(at ? at->line : 0);
  std::string failure = at && at->kind() == nkCall
                            ? "call to undefined function '" + at->callName() + "' at line " + line
                            : "attempt to invoke a non-callable value (line " + line + ")";
  std::string fn = "rt_callable(" + callee + ", " + tsQuote(failure) + ")";
  std::string s;
  for (size_t i = 0; i < args.size(); i++) {
    const Node* a = args[i].get();
    s += (i ? ", " : "") + shared(a, emitTsExpr(a));
  }
  bool named = false;
  for (const std::string& nm : argNames) named = named || !nm.empty();
  std::string c;
  if (!named) {
    c = "rt_invoke(" + fn + ", [" + s + "])";
  } else {
    std::string names;
    for (size_t i = 0; i < args.size(); i++)
      names += (i ? ", " : "") + tsQuote(i < argNames.size() ? argNames[i] : std::string());
    c = "rt_invoke_named(" + fn + ", [" + s + "], [" + names + "])";
  }
  // Some function value waits: any call of one may, and is awaited.
  if (!invokeYields) return {c, tyVal};
  requireAsync("invoke", at);
  return {awaited(c), tyVal};
}

bool TsEmitter::lambdaMayYield(const Node* lambda) const {
  auto waits = [&](const Node* part) {
    return part && (hasWaitPoint(part) || callsYielder(part, invokeYields));
  };
  if (waits(lambda->lamBody().get())) return true;
  for (const NodeRef& d : lambda->lamDefaults())
    if (waits(d.get())) return true;
  return false;
}

}  // namespace ombrix
