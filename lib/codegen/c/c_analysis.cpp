// The per-run reset of the emitter state, the whole-program refusal checks,
// the built-in variable checks and call-target resolution.
#include "codegen/c/c_analysis.hpp"

#include "codegen/c/c_native.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Prepares the shared emitter state for one program, refuses programs with constructs the C output
// cannot carry, and answers questions about names and call targets. cgenResetState refills
// cemitState() from the tree, and the code after it reads that state. The checks change nothing:
// they return quietly or throw CEmitUnsupported. Call resolution reads privateFuncFiles and
// privateFuncDefs, which cgenRegisterStructFinals fills, so that must run before resolveCallTarget
// can tell apart functions of the same name in different files.
bool hasThreadHatchBelow(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&](const Node* c) {
    if (found) return false;
    if (c->kind() == nkHatch && c->hatchCarrier() == "thread") {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// The dynamic-library externs any run of the program may call: reached from
// top-level code (signal actions included), from exported functions and
// hatch targets, which run without a top-level call, and from closures,
// which run wherever their value goes.
NameSet reachableDynlibExterns(const Node* program, const OrderedTable<std::string>& externs) {
  NameSet result;
  if (externs.empty()) return result;
  OrderedTable<const Node*> funcs;
  std::vector<const Node*> stack;
  for (const NodeRef& it : program->items()) {
    if (!it) continue;
    // Function bodies wait in funcs until something enters them, while other top-level items go
    // straight on the stack as starting points.
    if (it->kind() == nkFunctionDef)
      funcs.put(it->fnName(), it.get());
    else if (it->kind() != nkExternDef)
      stack.push_back(it.get());
  }
  NameSet visited;
  // Pushes a function's definition the first time its name is met. The visited set is what makes
  // the loop below end on recursive or mutually recursive functions; names without a definition
  // are ignored.
  auto enter = [&](const std::string& name) {
    if (const Node* const* f = funcs.find(name))
      if (visited.insert(name)) stack.push_back(*f);
  };
  for (const auto& [name, fn] : funcs)
    if (fn->exported()) enter(name);
  // This walk covers the whole tree, so a lambda or hatch target inside a function that nothing
  // calls still counts as a starting point.
  walkPreOrder(program, [&](const Node* c) {
    if (c->kind() == nkHatch && c->hatchIsFn()) enter(c->hatchNs());
    if (c->kind() == nkLambda) stack.push_back(c);
    return true;
  });
  // If a rule calls f and f's body calls the extern g, the call node enters f, f's children lead
  // to the call of g, and g lands in result.
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->kind() == nkCall) {
      if (externs.contains(n->callName()))
        result.insert(n->callName());
      else
        enter(n->callName());
    }
    // Children are pushed for calls too, so a call nested in another call's arguments is found.
    forEachChild(n, [&](const Node* c) {
      if (c) stack.push_back(c);
    });
  }
  return result;
}

}  // namespace

// The program must be non-null. The refusal at the end comes after the state has been refilled, so
// a throw leaves the new values in place, not those of the previous run.
void cgenResetState(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  const Node* program = ctx.program.get();
  st.reactor = ctx.reactor;
  st.hasThreadHatch = hasThreadHatchBelow(program);
  st.hasSignalRules = false;
  if (!st.reactor)
    for (const NodeRef& it : program->items())
      if (it && it->kind() == nkRule && it->rulePattern() &&
          it->rulePattern()->kind() == nkPatSignal)
        st.hasSignalRules = true;
  ctx.needsEnviron = usesEnviron(program);
  st.lambdaCounter = 0;
  st.lambdaProcSigs.clear();
  st.lambdaProcDefs.clear();
  st.closureProtos.clear();
  st.getlineArrayTarget = false;
  const std::string& path = program->srcFile;
  // Keeps the last path component: "lib/a.awk" becomes "a.awk". Without a slash, rfind gives npos,
  // npos + 1 wraps to 0, and the whole path is kept.
  st.sourceName = path.empty() ? "source" : path.substr(path.rfind('/') + 1);
  // The integer-array verdicts feed only the native array forms; until those
  // are emitted every array stays general, so the sets stay empty.
  st.rawReadArrays.clear();
  st.rawWriteArrays.clear();
  st.argAliasedArrays.clear();
  st.uniformIntAliasArrays.clear();
  st.uniformU8AliasArrays.clear();
  st.boundsFacts = nullptr;
  st.hoistedPointers.clear();
  st.pointerTempCounter = 0;
  st.dynlibExterns.clear();
  int n = 0;
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkExternDef || it->extKind() != xkDynlib) continue;
    // The counter moves only for dynlib externs, so their numbers have no gaps: with a dynlib,
    // another kind and a dynlib in source order, the two dynlibs get 0 and 1.
    std::string num = std::to_string(n++);
    // Without a library name the C callee is the plain pointer, such as _awk_dl_fn_0. With one it
    // is a parenthesised conditional that calls _awk_dl_lazy_0() while the pointer is null; the
    // parentheses let it stand where a callee is expected.
    if (it->extLibName().empty())
      st.dynlibExterns.put(it->extAwkName(), "_awk_dl_fn_" + num);
    else
      st.dynlibExterns.put(it->extAwkName(), "(_awk_dl_fn_" + num + " ? _awk_dl_fn_" + num +
                                                 " : _awk_dl_lazy_" + num + "())");
  }
  // Needs the finished dynlibExterns table: with an empty one the search returns at once and no
  // extern would count as used.
  st.usedDynlibExterns = reachableDynlibExterns(program, st.dynlibExterns);
  st.programRoot = ctx.program;
  cgenCollectDeclTypes(program);
  if (!st.reactor)
    for (const NodeRef& it : program->items())
      if (it && it->kind() == nkRule && it->ruleUseInit())
        throw CEmitUnsupported("use contained is not supported in --emit-c (no C sandbox client)");
}

bool programUsesArenas(const Node* program) {
  if (!program) return false;
  bool found = false;
  walkPreOrder(program, [&](const Node* c) {
    if (found) return false;
    if (c->kind() == nkBlock && c->blkArena()) found = true;
    return !found;
  });
  return found;
}

// depth counts the loops around n within the current function. Function and lambda bodies restart
// at 0, so a break in a lambda written inside a while loop is refused unless the lambda has its
// own loop around it.
void cemitCheckLoopControl(const Node* n, int depth) {
  if (!n) return;
  auto each = [&](int d) { forEachChild(n, [&](const Node* c) { cemitCheckLoopControl(c, d); }); };
  switch (n->kind()) {
    case nkFunctionDef:
    case nkLambda:
      each(0);
      return;
    case nkWhile:
      // A loop's condition belongs to the surrounding depth and only its body is one deeper, so a
      // break in a lone while body is seen at depth 1 and accepted.
      cemitCheckLoopControl(n->whCond().get(), depth);
      cemitCheckLoopControl(n->whBody().get(), depth + 1);
      return;
    case nkDoWhile:
      cemitCheckLoopControl(n->dwBody().get(), depth + 1);
      cemitCheckLoopControl(n->dwCond().get(), depth);
      return;
    case nkForC:
      cemitCheckLoopControl(n->fcInit().get(), depth);
      cemitCheckLoopControl(n->fcCond().get(), depth);
      cemitCheckLoopControl(n->fcPost().get(), depth);
      cemitCheckLoopControl(n->fcBody().get(), depth + 1);
      return;
    case nkForIn:
      cemitCheckLoopControl(n->fiBody().get(), depth + 1);
      return;
    case nkBreak:
    case nkContinue:
      if (depth == 0)
        throw CEmitUnsupported(std::string(n->kind() == nkBreak ? "break" : "continue") +
                               " used outside a loop at line " + std::to_string(n->line));
      return;
    default:
      each(depth);
      return;
  }
}

void cemitCheckFuncRefValues(const Node* program) {
  walkPreOrder(program, [](const Node* c) {
    if (c->kind() == nkVar && c->varIsFuncRef())
      throw CEmitUnsupported("using a named function ('" + c->varName() +
                             "') as a first-class value is interp-only for now; run with --interp");
    return true;
  });
}

void checkNotUnsupportedBuiltin(std::string_view name) {
  // Dialects ordered before dlCommon2024 let all four names through, so this test relies on the
  // order of the dialect values.
  if (cemitState().dialect < dlCommon2024) return;
  if (name == "RT" || name == "FPAT" || name == "SYMTAB" || name == "FIELDWIDTHS")
    throw CEmitUnsupported("builtin variable not yet supported in --emit-c: " + std::string(name));
}

// Includes the unsupported-name check, so a write needs only this call. The read-only names are
// refused in every dialect.
void checkNotWriteBuiltin(std::string_view name) {
  if (name == "NR" || name == "FNR" || name == "RSTART" || name == "RLENGTH" || name == "FILENAME")
    throw CEmitUnsupported("builtin variable is read-only in --emit-c: " + std::string(name));
  checkNotUnsupportedBuiltin(name);
}

bool isSpecialScalarName(std::string_view n) {
  static constexpr std::string_view kNames[] = {"NR",   "NF",       "FNR",     "RSTART", "RLENGTH",
                                                "FS",   "OFS",      "ORS",     "RS",     "SUBSEP",
                                                "ARGC", "FILENAME", "CONVFMT", "OFMT"};
  for (std::string_view k : kNames)
    if (n == k) return true;
  return false;
}

bool isSpecialArrayName(std::string_view n) { return n == "ARGV" || n == "ENVIRON"; }

// Picks the file whose definition of name a call in srcFile means: srcFile itself if it defines
// the name, else the only other file that does. An empty srcFile gives an empty result, and an
// unlisted name gives srcFile back.
std::string privateFnSource(std::string_view name, std::string_view srcFile) {
  if (srcFile.empty()) return "";
  const std::vector<std::string>* files = cemitState().privateFuncFiles.find(name);
  if (!files) return std::string(srcFile);
  for (const std::string& f : *files)
    if (f == srcFile) return f;
  std::string other;
  int count = 0;
  for (const std::string& f : *files)
    if (f != srcFile) {
      other = f;
      ++count;
    }
  // With the name defined in a and b and a call from c, count is 2 and c is returned. No
  // definition is stored under that file, so resolveCallTarget falls back to the table keyed by
  // name alone.
  return count == 1 ? other : std::string(srcFile);
}

const Node* resolveCallTarget(std::string_view name, std::string_view srcFile,
                              const FuncDefMap& userFuncDefs) {
  std::string owner = privateFnSource(name, srcFile);
  if (!owner.empty()) {
    // The key must be built exactly as cgenRegisterStructFinals builds it, name, '\x1F', file, or
    // the lookup misses and the fallback may pick a definition from another file.
    std::string key(name);
    key += '\x1F';
    key += owner;
    if (const NodeRef* d = cemitState().privateFuncDefs.find(key)) return d->get();
  }
  const NodeRef* d = userFuncDefs.find(name);
  // The pointer is borrowed from the table's NodeRef, so callers must not free it; null means no
  // user function has this name.
  return d ? d->get() : nullptr;
}

// Answers true for vkConflict as well as vkArray. A local array that is not in the parameter list
// answers false, as do an empty or unknown function name.
bool isArrayParam(std::string_view fn, std::string_view var, const AnalysisResult& analysis) {
  if (fn.empty()) return false;
  const FuncInfo* f = analysis.functions.find(fn);
  if (!f) return false;
  bool isParam = false;
  for (const std::string& p : f->params) isParam = isParam || p == var;
  if (!isParam) return false;
  const VarInfo* v = f->locals.find(var);
  return v && (v->kind == vkArray || v->kind == vkConflict);
}

}  // namespace ombrix
