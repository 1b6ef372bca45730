// The scope and name checker: renames lets, registers functions, externs
// and structs, then walks every function body and rule recording each
// variable as a scalar or an array use; what the later inference passes and
// the back ends know about names starts here.
#include "frontend/analysis/scope_check.hpp"

#include "frontend/analysis/private_fns.hpp"
#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/registry/shown_names.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "frontend/lex/lexer.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Packed (one text, offsets): constant data with no pointers to relocate.
// byte is u8 under another name: held and fitted alike.
constexpr std::string_view kNativeIntTypeNameList[] = {"i8",  "u8",  "byte", "i16", "u16",
                                                       "i32", "u32", "i64",  "int"};
constexpr std::string_view kNativeFloatTypeNameList[] = {"f32", "f64", "float"};
// Indexed, walked and tested like arrays, yet scalar values: byte strings
// and every collection type.
constexpr std::string_view kIndexedValueTypeNameList[] = {"bytes", "Bytes", "Dict",  "List",
                                                          "Set",   "Queue", "Deque", "Vec"};
// The type a collection literal gives an untyped binding.
constexpr std::string_view kCollectionLitTypeNameList[] = {"List", "Set", "Queue", "Deque", "Dict"};
constexpr auto kNativeIntTypeNames = packNames<kNativeIntTypeNameList>();
constexpr auto kNativeFloatTypeNames = packNames<kNativeFloatTypeNameList>();
constexpr auto kIndexedValueTypeNames = packNames<kIndexedValueTypeNameList>();
constexpr auto kCollectionLitTypeNames = packNames<kCollectionLitTypeNameList>();

std::string_view literalTypeName(const Node* value) {
  if (!value || value->kind() != nkCollectionLit) return {};
  const unsigned k = value->collKind();
  return k < std::size(kCollectionLitTypeNames) ? kCollectionLitTypeNames[k] : std::string_view();
}

template <class Names>
bool isOneOf(std::string_view name, const Names& names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

bool containsLambda(Node* root) {
  if (!root) return false;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkLambda) return true;
    forEachChild(n, [&stack](Node* c) {
      if (c) stack.push_back(c);
    });
  }
  return false;
}

// Typed bindings enter the native-type tables: lets under their hidden name,
// typed assignments under the plain target name.
void noteDeclaredType(ScopeChecker& b, const VarRef& ref, const std::string& typeName,
                      NameSet& intNames, const std::string& intKey) {
  b.declaredTypes[fnVarKey(ref)] = typeName;
  // A binding annotated again takes the later annotation, as the type
  // inference does: the earlier native form is dropped. The integer tables
  // are keyed by plain name, so only a global's (or let's) entry is its own.
  const bool ownIntKey = ref.fn.empty();
  if (isOneOf(typeName, kNativeIntTypeNames)) {
    intNames.insert(intKey);
    b.res.nativeIntTypes.put(intKey, typeName);
    b.res.nativeFloatBindings.erase(fnVarKey(ref));
    return;
  }
  if (ownIntKey && intNames.erase(intKey)) b.res.nativeIntTypes.erase(intKey);
  if (isOneOf(typeName, kNativeFloatTypeNames))
    b.res.nativeFloatBindings.insert(fnVarKey(ref));
  else
    b.res.nativeFloatBindings.erase(fnVarKey(ref));
}

void checkLet(ScopeChecker& b, Node* let, const ScopeCtx& sc) {
  checkNode(b, let->declInit().get(), sc);
  const std::string& source = let->declOriginalName();
  // Only the innermost scope counts: shadowing an outer let is allowed.
  if (sc.lexical) {
    if (sc.lexical->bindings.contains(source))
      addDiagnostic(b.res, "Redeclaration of variable '" + source + "' in the same scope",
                    let->line, let->col);
    else
      sc.lexical->bindings.put(source, let->declName());
  }
  VarRef ref{std::string(), let->declName()};
  if (let->declType())
    noteDeclaredType(b, ref, let->declType()->name, b.res.nativeIntLets, let->declName());
  else if (std::string_view lit = literalTypeName(let->declInit().get()); !lit.empty())
    b.declaredTypes[fnVarKey(ref)] = std::string(lit);
  b.res.lexicalLets.insert(let->declName());
  recordVarUse(b.res, ref, false, let->line, let->col);
}

ScopeCtx innerScope(ScopeChecker& b, const ScopeCtx& sc) {
  ++b.nextScopeId;
  ScopeCtx inner = sc;
  inner.lexical = newLexScope(b.nextScopeId, sc.lexical);
  return inner;
}

void checkVar(ScopeChecker& b, Node* var, const ScopeCtx& sc) {
  const std::string& name = var->varName();
  if (b.funcParams.count(name) && !isParamOf(sc, name)) {
    if (b.dialect == dlDorrik)
      var->varIsFuncRef() = true;
    else
      addDiagnostic(b.res, "can't use function '" + shownName(name) + "' as a variable", var->line,
                    var->col);
    return;
  }
  recordVarUse(b.res, resolveVarRef(sc, name), false, var->line, var->col);
}

// Whether a value may be a collection or bytes that only a declared type
// would let its variable subscript: what the variable cannot tell apart
// from a scalar.
bool mayHoldIndexedValue(const Node* v) {
  if (!v) return false;
  switch (v->kind()) {
    case nkVar:
    case nkIndex:
    case nkTernary:
    case nkInvoke:
      return true;
    case nkCall:
      return !v->callIsBuiltin() || !isPosixBuiltinNameFor(v->callName(), dlPosix2024);
    default:
      return false;
  }
}

void checkTypedAssign(ScopeChecker& b, Node* assign, const ScopeCtx& sc) {
  Node* target = assign->asgnTarget().get();
  if (!target || target->kind() != nkVar) return;
  if (!assign->asgnDeclType()) {
    if (assign->asgnOp() != aoAssign) return;
    // A plain assignment of a collection literal types the name as that
    // collection, so later subscripts read it rather than make it an array.
    const Node* value = assign->asgnValue().get();
    std::string_view lit = literalTypeName(value);
    if (!lit.empty())
      b.declaredTypes.emplace(fnVarKey(resolveVarRef(sc, target->varName())), std::string(lit));
    else if (isDorrikFamily(b.dialect) && mayHoldIndexedValue(value))
      b.heldValues.insert(fnVarKey(resolveVarRef(sc, target->varName())));
    return;
  }
  noteDeclaredType(b, resolveVarRef(sc, target->varName()), assign->asgnDeclType()->name,
                   b.res.nativeIntGlobals, target->varName());
}

// Whether name, as met so far in the walk, holds a value that subscripts,
// for-in, `in` and delete read in place of an array.
bool holdsIndexedValue(const ScopeChecker& b, const ScopeCtx& sc, const std::string& name) {
  auto t = b.declaredTypes.find(fnVarKey(resolveVarRef(sc, name)));
  return t != b.declaredTypes.end() && isOneOf(t->second, kIndexedValueTypeNames);
}

}  // namespace

std::string_view indexedValueTypeOf(const ScopeChecker& b, const VarRef& ref) {
  auto t = b.declaredTypes.find(fnVarKey(ref));
  if (t == b.declaredTypes.end() || !isOneOf(t->second, kIndexedValueTypeNames)) return {};
  return t->second;
}

namespace {

// A subscript, for-in, `in` or delete of name. When it makes a name that
// was given a value by a plain assignment a conflict, the value was most
// likely a collection or bytes: the message says how to keep it one.
void recordArrayUse(ScopeChecker& b, const ScopeCtx& sc, const std::string& name, std::int64_t line,
                    std::int64_t col) {
  const VarRef ref = resolveVarRef(sc, name);
  const size_t before = b.res.errors.size();
  recordVarUse(b.res, ref, !holdsIndexedValue(b, sc, name), line, col);
  if (b.res.errors.size() == before || !b.heldValues.count(fnVarKey(ref))) return;
  b.res.errors.back().msg +=
      "; a collection or bytes value that reaches a variable by a plain assignment is not "
      "subscripted through it: declare its type (`let " +
      shownName(name) + ": List = ...`, or Dict, Set, bytes)";
}

}  // namespace

bool checkArrayName(ScopeChecker& b, const ScopeCtx& sc, const std::string& name, std::int64_t line,
                    std::int64_t col) {
  if (isParamOf(sc, name)) return false;
  if (b.funcParams.count(name) && b.dialect != dlDorrik) {
    addDiagnostic(b.res, "can't use function '" + shownName(name) + "' as an array", line, col);
    return true;
  }
  return false;
}

namespace {

// A second definition of one name would silently replace the first: it is
// an error naming both. Private functions of different files were renamed
// apart before this runs.
void checkRedefinition(ScopeChecker& b, std::unordered_map<std::string, const Node*>& seen,
                       const Node* fn) {
  if (fn->fnIsMacro()) return;
  auto [it, fresh] = seen.emplace(fn->fnName(), fn);
  if (fresh) return;
  const Node* first = it->second;
  std::string where = "at line " + std::to_string(first->line);
  if (!first->srcFile.empty() && first->srcFile != fn->srcFile) where += " of " + first->srcFile;
  Diagnostic d("function '" + shownName(fn->fnName()) + "' is already defined " + where, fn->line,
               fn->col, fn->srcFile);
  b.res.errors.push_back(std::move(d));
}

// A call of a built-in's name is parsed as the built-in's call, so an extern
// of that name could never be called: say so rather than run the built-in.
void checkExternName(ScopeChecker& b, const Node* ext) {
  const std::string& name = ext->extAwkName();
  if (!isBuiltinCallName(name, b.dialect)) return;
  b.res.errors.push_back(Diagnostic("extern '" + name + "' is named like the built-in '" + name +
                                        "()', which every call of " + name +
                                        " reaches; give the extern another name ('symbol' "
                                        "keeps the C function it binds)",
                                    ext->line, ext->col, ext->srcFile));
}

void registerItems(ScopeChecker& b, const NodeList& items) {
  std::unordered_map<std::string, const Node*> defined;
  for (const NodeRef& item : items) {
    if (!item) continue;
    Node* n = item.get();
    if (n->kind() == nkFunctionDef) checkRedefinition(b, defined, n);
    switch (n->kind()) {
      case nkStructDef:
        b.structDefs[n->structName()] = n->structFields();
        break;
      case nkExternDef:
        checkExternName(b, n);
        registerExtern(b.res, n->extAwkName(), n->extParamTypes(), n->extRetType(), n->extKind(),
                       n->extHeaderOrLib(), n->extSymbol(), n->line, n->col);
        b.funcParams[n->extAwkName()].clear();
        break;
      case nkFunctionDef: {
        const std::string& fn = n->fnName();
        const StrList& params = n->fnParams();
        const TypeList& types = n->fnParamTypes();
        registerFunction(b.res, fn, params, types, n->fnParamModes(), n->fnLocalIntents(),
                         n->exported(), n->line, n->col);
        b.funcParams[fn] = params;
        for (size_t i = 0; i < types.size() && i < params.size(); ++i) {
          if (!types[i]) continue;
          const std::string& tn = types[i]->name;
          if (tn == "float" || tn == "f32" || tn == "f64")
            b.res.nativeFloatBindings.insert(fnVarKey(fn, params[i]));
          b.declaredTypes[fnVarKey(fn, params[i])] = tn;
        }
        break;
      }
      default:
        break;
    }
  }
}

// A `let` becomes a start-up rule, and a namespace's is placed after the
// namespace's functions: bodies may be walked before the binding is. A
// collection literal bound by a namespace's let, or a collection or bytes
// type declared by any let, types the name up front, as a local let's would.
void noteStartupLetTypes(ScopeChecker& b, const NodeList& items) {
  for (const NodeRef& item : items) {
    const Node* rule = item.get();
    if (!rule || rule->kind() != nkRule) continue;
    const Node* pattern = rule->rulePattern().get();
    const bool startup = pattern && pattern->kind() == nkPatBegin && !pattern->patBeginExplicit();
    const Node* action = rule->ruleAction().get();
    if (!startup || !action || action->kind() != nkBlock || action->blkStmts().empty()) continue;
    const Node* stmt = action->blkStmts()[0].get();
    if (!stmt || stmt->kind() != nkExprStmt) continue;
    const Node* assign = stmt->esExpr().get();
    if (!assign || assign->kind() != nkAssign || assign->asgnOp() != aoAssign) continue;
    const Node* target = assign->asgnTarget().get();
    if (!target || target->kind() != nkVar) continue;
    std::string_view type;
    if (assign->asgnDeclType()) {
      if (isOneOf(assign->asgnDeclType()->name, kIndexedValueTypeNames))
        type = assign->asgnDeclType()->name;
    } else if (target->nsPrivate() && !rule->ruleNsOrigin().empty()) {
      type = literalTypeName(assign->asgnValue().get());
    }
    if (!type.empty())
      b.declaredTypes.emplace(fnVarKey(resolveVarRef(initScopeCtx(), target->varName())),
                              std::string(type));
  }
}

// An actor's own rules run in an interpreter of their own, whose names are
// not the program's, so only their built-in calls are checked: a wrong
// count refuses the run before it starts, as anywhere else.
void checkActorBuiltinCalls(ScopeChecker& b, const Node* ns) {
  walkPreOrder(ns, [&b](const Node* n) {
    if (n->kind() == nkCall && n->callIsBuiltin())
      checkBuiltinCallArgs(n->callName(), n->callArgs(), n->line, n->col, b.res);
    return true;
  });
}

void walkItems(ScopeChecker& b, const NodeList& items) {
  for (const NodeRef& item : items) {
    if (!item) continue;
    Node* n = item.get();
    b.file = n->srcFile;
    const size_t before = b.res.errors.size();
    if (n->kind() == nkFunctionDef) {
      checkNode(b, n->fnBody().get(), funcScopeCtx(b, n->fnName()));
    } else if (n->kind() == nkRule) {
      checkNode(b, n->rulePattern().get(), initScopeCtx());
      if (n->ruleAction()) checkNode(b, n->ruleAction().get(), initScopeCtx());
    } else if (n->kind() == nkNamespaceActor) {
      checkActorBuiltinCalls(b, n);
    }
    stampDiagnosticFile(b.res.errors, before, b.file);
  }
  b.file.clear();
}

}  // namespace

ScopeCtx funcScopeCtx(const ScopeChecker& b, std::string_view name) {
  ScopeCtx sc = initScopeCtx();
  sc.funcName = std::string(name);
  auto it = b.funcParams.find(sc.funcName);
  if (it != b.funcParams.end()) sc.params = it->second;
  return sc;
}

namespace {

// A coroutine or inline task finds its function by name when it starts and
// quietly yields nothing when there is none, so a misspelt target would
// look like a task that returned "": it is refused here, as a call is.
// Thread and process workers fail loudly at run time and are left to that.
void checkHatchTarget(ScopeChecker& b, const Node* n) {
  const std::string& carrier = n->hatchCarrier();
  if (!n->hatchIsFn() || (carrier != "coop" && carrier != "inline")) return;
  if (b.funcParams.count(n->hatchNs())) return;
  addDiagnostic(b.res, "calling undefined function '" + n->hatchNs() + "'", n->line, n->col);
}

}  // namespace

void checkNode(ScopeChecker& b, Node* node, const ScopeCtx& sc) {
  if (!node) return;
  // Kinds that keep the context are walked over an explicit stack, so long
  // operator chains do not deepen the call stack; children are pushed in
  // reverse so that they are met in field order.
  std::vector<Node*> stack{node};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    switch (n->kind()) {
      case nkBlock: {
        ScopeCtx inner = innerScope(b, sc);
        for (const NodeRef& s : n->blkStmts()) checkNode(b, s.get(), inner);
        continue;
      }
      case nkLet:
        checkLet(b, n, sc);
        continue;
      case nkLocal:
      case nkStatic:
        continue;  // the renaming replaced every one it met
      case nkForC:
        if (n->fcHasLet()) {
          ScopeCtx inner = innerScope(b, sc);
          checkNode(b, n->fcInit().get(), inner);
          checkNode(b, n->fcCond().get(), inner);
          checkNode(b, n->fcPost().get(), inner);
          checkNode(b, n->fcBody().get(), inner);
          continue;
        }
        break;
      case nkForIn:
        if (!checkArrayName(b, sc, n->fiArr(), n->line, n->col))
          recordArrayUse(b, sc, n->fiArr(), n->line, n->col);
        recordVarUse(b.res, resolveVarRef(sc, n->fiVar()), false, n->line, n->col);
        break;
      case nkDelete:
        if (!checkArrayName(b, sc, n->delArr(), n->line, n->col))
          recordArrayUse(b, sc, n->delArr(), n->line, n->col);
        break;
      case nkVar:
        checkVar(b, n, sc);
        continue;
      case nkIndex: {
        if (!checkArrayName(b, sc, n->idxArr(), n->line, n->col))
          recordArrayUse(b, sc, n->idxArr(), n->line, n->col);
        break;
      }
      case nkAssign:
        checkTypedAssign(b, n, sc);
        break;
      case nkIn:
        if (!checkArrayName(b, sc, n->inArr(), n->line, n->col))
          recordArrayUse(b, sc, n->inArr(), n->line, n->col);
        break;
      case nkCall:
        checkCall(b, n, sc);
        continue;
      case nkHatch:
        checkHatchTarget(b, n);
        break;
      default:
        break;
    }
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

void checkScopes(Node* program, Dialect dialect, AnalysisResult& out, bool plain) {
  ScopeChecker b;
  b.dialect = dialect;
  b.hasLambda = containsLambda(program);
  hideSpecialParams(program);
  if (!plain) {
    prepareScopes(program, b);
    // Before anything is registered by name: one file's private function
    // is never merged with another file's of that name.
    separateFilePrivateFunctions(program);
  }
  if (program && program->kind() == nkProgram) {
    const NodeList items = program->items();
    registerItems(b, items);
    noteStartupLetTypes(b, items);
    walkItems(b, items);
  }
  resolvePendingCalls(b);
  // Replaces every field of out; b dies here, so its record need not be
  // left empty as the record's own move does.
  static_cast<AnalysisFields&>(out) = static_cast<AnalysisFields&&>(b.res);
}

}  // namespace ombrix
