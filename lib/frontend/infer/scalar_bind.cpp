// Binding rules of scalar inference: bindScalarTy (the only merge of an
// observation into a binding), the kelso annotated-binding check, return
// types, and the per-statement rules with copy edges.
#include "frontend/infer/scalar_bind.hpp"

#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/infer/scalar_expr.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/int_type_names.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// Turns what statements show about a variable into one type per binding, kept in the context's
// scalarTy and merged by bindScalarTy. applyBindingRules walks the tree, types the writes to
// variables and, for a plain copy, also leaves a copy edge; propagateCopyEdges replays those edges
// until nothing moves, so it belongs after that walk. inferReturnTypes settles function results by
// repeated passes of its own. The kelso check works through explicitBindings, where
// recordAnnotationSite fills in the sites that checkAnnotatedWrite's reports quote.
bool isHardTy(ScalarTy t) { return t == tyInt || t == tyFloat || t == tyStr; }

// Gives 'x' for a reference without a function and 'x' (local to function 'f') for one with it.
// Lets are keyed without a function, so they read as the first form.
std::string subjectOf(const VarRef& ref, const std::string& label) {
  std::string s = "'" + shownName(label);
  if (!ref.fn.empty()) return s + "' (local to function '" + shownName(ref.fn) + "')";
  return s + "'";
}

std::string pos(int64_t line, int64_t col) {
  return std::to_string(line) + ":" + std::to_string(col);
}

void reportKelso(ScalarCtx& ctx, const VarRef& ref, const ExplicitBinding& eb, ScalarTy ty,
                 int64_t line, int64_t col) {
  // The return pseudo-name has no spelling of its own to show; its label is already a whole
  // phrase, so it goes in unquoted.
  std::string subject = ref.name == kelsoReturnName() ? eb.label : subjectOf(ref, eb.label);
  std::string msg = "kelso: annotated binding " + subject + " declared as " + eb.typeName +
                    " at line " + pos(eb.line, eb.col) + " has an incompatible " +
                    std::string(tyDisplayName(ty)) + " write at line " + pos(line, col);
  addDiagnostic(*ctx.a, std::move(msg), line, col);
}

// The advice names a dialect the command line accepts.
void reportFrozen(ScalarCtx& ctx, const VarRef& ref, const FrozenSite& fz, ScalarTy ty,
                  int64_t line, int64_t col) {
  std::string msg = "dorrik: binding " + subjectOf(ref, ref.name) + " was inferred " +
                    std::string(tyEnumName(fz.ty)) + " at line " + pos(fz.line, fz.col) +
                    " but is used as " + std::string(tyEnumName(ty)) + " at line " +
                    pos(line, col) +
                    "; the Dorrik dialect freezes a binding's type for its whole life (use two "
                    "bindings, or --dialect kelso for AWK's dynamic coercion)";
  ctx.a->inferenceConflicts.push_back(Diagnostic{std::move(msg), line, col});
}

}  // namespace

// Types only widen here: int may become float, and a clash ends in tyBoxed, which nothing leaves;
// an annotated binding keeps its declared type instead. That is what lets propagateCopyEdges
// repeat until stable. A soft observation is weak evidence, such as an element read, whose later
// contradiction boxes the binding without a diagnostic.
void bindScalarTy(ScalarCtx& ctx, const VarRef& ref, ScalarTy ty, int64_t line, int64_t col,
                  bool soft) {
  if (ty == tyUnknown) return;
  const std::string key = fnVarKey(ref);
  // An annotated binding uses the observed type only to check it. Integer and float pass for each
  // other; a string written to an int is reported once per key, since insert is true only the
  // first time. The declared type is stored whether or not the check passed.
  if (const ExplicitBinding* eb = ctx.explicitBindings.find(key)) {
    if (!isHardTy(ty)) return;
    const bool compatible =
        ty == eb->ty || ((ty == tyInt || ty == tyFloat) && (eb->ty == tyInt || eb->ty == tyFloat));
    if (!compatible && ctx.conflicted.insert(key)) reportKelso(ctx, ref, *eb, ty, line, col);
    ctx.scalarTy.put(key, eb->ty);
    return;
  }
  ScalarTy& cur = ctx.scalarTy[key];
  if (ty == tyBoxed || cur == tyBoxed) {
    cur = tyBoxed;
    return;
  }
  // A dynamic field value stays tyConv alone or with an unknown; next to an integer, float or
  // string the binding has to be boxed.
  if (ty == tyConv || cur == tyConv) {
    ScalarTy other = ty == tyConv ? cur : ty;
    cur = isHardTy(other) ? tyBoxed : tyConv;
    return;
  }
  const bool wasSoft = ctx.softTy.contains(key);
  if (cur == tyUnknown) {
    cur = ty;
    bool inserted;
    // findOrInsert keeps the first site, so the dorrik message points at the earliest typed write
    // even after the type has widened.
    ctx.frozenAt.findOrInsert(key, FrozenSite{ty, line, col}, inserted);
    if (soft)
      ctx.softTy.insert(key);
    else
      ctx.softTy.erase(key);
    return;
  }
  if (ty == cur || (ty != tyStr && cur != tyStr)) {
    if (ty != cur) cur = tyFloat;
    if (!soft) ctx.softTy.erase(key);
    return;
  }
  // A string against a number.
  if (soft || wasSoft) {
    // Weak evidence on either side: x = a[1] typed as an integer, then x = "s", boxes x and
    // reports nothing.
    ctx.softTy.erase(key);
  } else if (ctx.conflicted.insert(key)) {
    // Two firm writes: x = 1 at 2:1 and x = "a" at 5:1 report tyInt against tyStr. A binding typed
    // without a recorded site falls back to the present position.
    const FrozenSite* f = ctx.frozenAt.find(key);
    FrozenSite fz = f ? *f : FrozenSite{cur, line, col};
    reportFrozen(ctx, ref, fz, ty, line, col);
  }
  ctx.scalarTy.put(key, tyBoxed);
}

void recordAnnotationSite(ScalarCtx& ctx, Node* n, const ScopeCtx& scope) {
  auto site = [&ctx](const std::string& key, const TypeExpr* t, std::string label, const Node* at) {
    // Only keys already in explicitBindings are completed; other annotations add nothing.
    if (!ctx.explicitBindings.contains(key)) return;
    ctx.explicitBindings.put(
        key, ExplicitBinding{annotationScalarTy(t), t->name, std::move(label), at->line, at->col});
  };
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      if (n->declType())
        site(fnVarKey("", n->declName()), n->declType().get(), n->declOriginalName(), n);
      break;
    case nkAssign:
      if (n->asgnDeclType() && n->asgnTarget() && n->asgnTarget()->kind() == nkVar) {
        const std::string& name = n->asgnTarget()->varName();
        site(fnVarKey(resolveVarRef(scope, name)), n->asgnDeclType().get(), name, n);
      }
      break;
    case nkFunctionDef: {
      const StrList& ps = n->fnParams();
      const TypeList& ts = n->fnParamTypes();
      for (size_t i = 0; i < ps.size() && i < ts.size(); ++i)
        if (ts[i]) site(fnVarKey(n->fnName(), ps[i]), ts[i].get(), ps[i], n);
      // The result is treated as a variable of the function, under kelsoReturnName, so that a
      // return statement can be checked like a write.
      if (n->fnRetType())
        site(fnVarKey(n->fnName(), kelsoReturnName()), n->fnRetType().get(),
             "return of function '" + shownName(n->fnName()) + "'", n);
      break;
    }
    default:
      break;
  }
}

void checkAnnotatedWrite(ScalarCtx& ctx, Node* n, const ScopeCtx& scope) {
  // typeOf runs only for an annotated binding, which spares the typing of every other value.
  auto write = [&ctx, n](const VarRef& r, auto typeOf) {
    if (!ctx.explicitBindings.contains(fnVarKey(r))) return;
    bindScalarTy(ctx, r, typeOf(), n->line, n->col, false);
  };
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      if (n->declInit())
        write(VarRef{"", n->declName()},
              [&] { return exprScalarTy(ctx, n->declInit().get(), scope); });
      break;
    case nkReturn:
      // A bare return gives tyUnknown, which bindScalarTy drops, so it cannot conflict with a
      // declared result.
      write(VarRef{scope.funcName, kelsoReturnName()},
            [&] { return n->retVal() ? exprScalarTy(ctx, n->retVal().get(), scope) : tyUnknown; });
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      if (n->incrTarget() && n->incrTarget()->kind() == nkVar)
        write(resolveVarRef(scope, n->incrTarget()->varName()), [] { return tyInt; });
      break;
    case nkAssign:
      if (n->asgnTarget() && n->asgnTarget()->kind() == nkVar)
        write(resolveVarRef(scope, n->asgnTarget()->varName()),
              [&] { return exprScalarTy(ctx, n->asgnValue().get(), scope); });
      break;
    default:
      break;
  }
}

// ---- return types -------------------------------------------------------------

namespace {

bool hasBareReturn(const Node* body) {
  bool found = false;
  // Lambdas are not entered, since a return there ends the lambda and not this function.
  walkPreOrder(body, [&found](const Node* n) {
    if (n->kind() == nkReturn && !n->retVal()) found = true;
    return !found && n->kind() != nkLambda;
  });
  return found;
}

}  // namespace

// Finds each function's result type by joining the types of its return values. One function may
// return another's result, so the walk is repeated over the updated table until no entry changes.
void inferReturnTypes(ScalarCtx& ctx, Node* program) {
  if (!program) return;
  NameSet declared;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const Node* body = item->fnBody().get();
    // An open-ended function can hand back the unset value: it has no body, may run off its end,
    // or has a return without a value.
    if (!body || !alwaysTerminates(body) || hasBareReturn(body))
      ctx.openEnded.insert(item->fnName());
    const TypeExpr* rt = item->fnRetType().get();
    if (rt && isNumericType(rt)) {
      ctx.returnTy.put(item->fnName(), isIntOrBoolType(rt) ? tyInt : tyFloat);
      declared.insert(item->fnName());
    }
  }
  // Returns count only inside functions: without any there is nothing to walk.
  if (ctx.a->functions.empty()) return;
  // The cap bounds the loop: two functions give a limit of 3 and so at most four passes.
  const size_t limit = ctx.a->functions.size() + 1;
  for (size_t pass = 0;; ++pass) {
    OrderedTable<ScalarTy> acc;
    walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
      if (n->kind() != nkReturn || sc.funcName.empty()) return;
      ScalarTy t = n->retVal() ? exprScalarTy(ctx, n->retVal().get(), sc) : tyBoxed;
      ScalarTy& slot = acc[sc.funcName];
      slot = joinScalarTy(slot, t);
    });
    // A path that ends without a return yields the unset value, unless a
    // declared numeric result type converts it.
    for (const std::string& name : ctx.openEnded)
      if (acc.contains(name) && !declared.contains(name)) acc.put(name, tyBoxed);
    bool changed = false;
    for (const auto& [name, t] : acc) {
      ScalarTy& old = ctx.returnTy[name];
      ScalarTy nt = old == tyUnknown ? t : joinScalarTy(old, t);
      if (nt != old) {
        old = nt;
        changed = true;
      }
    }
    if (!changed || pass + 1 > limit) return;
  }
}

// ---- statement rules ----------------------------------------------------------

bool isElementValue(const Node* e) {
  if (!e) return false;
  if (e->kind() == nkIndex) return true;
  if (e->kind() == nkTernary)
    return isElementValue(e->ternThen().get()) && isElementValue(e->ternElse().get());
  return false;
}

// Decides whether a compound assignment of an integer keeps its target an integer. Without
// boundedInt it does; with it only adding or subtracting a small literal passes, so x += 1 stays
// and x += n becomes float.
bool compoundStaysInt(const ScalarCtx& ctx, const Node* assign) {
  if (!ctx.boundedInt) return true;
  switch (assign->asgnOp()) {
    case aoAdd:
    case aoSub:
      return isSmallIntLiteral(assign->asgnValue().get(), 1048576.0);
    default:
      // A remainder of a negative left side can be a negative zero, and a
      // product grows without bound: neither stays a bounded integer.
      return false;
  }
}

namespace {

bool isNumericDecl(const TypeExpr* t) { return t && isNumericType(t); }
// A u64 reaches past int64 and past a double's digits: it is held as a
// value, never as a native scalar.
ScalarTy declNumericTy(const TypeExpr* t) {
  if (t->name == "u64" || t->name == "uint") return tyBoxed;
  return (t->name == "f32" || t->name == "f64" || t->name == "float") ? tyFloat : tyInt;
}

bool isDeclaredIntType(const TypeExpr* t) {
  if (!t || !t->params.empty()) return false;
  const std::string& n = t->name;
  return intOrBoolTypeName(n) || n == "byte";
}

void noteDeclaredInts(ScalarCtx& ctx, Node* program) {
  ctx.declaredIntsKnown = true;
  // collectAnnotations also lists results under kelsoReturnName, which is how isDeclaredIntLeaf
  // finds a call to a function declared with an integer result.
  for (const auto& [key, t] : collectAnnotations(program))
    if (isDeclaredIntType(t.get())) ctx.declaredInts.insert(key);
}

// A leaf the interpreter types as a declared integer: a binding or a call
// result declared with an integer type, or a coercion to one.
bool isDeclaredIntLeaf(const ScalarCtx& ctx, const Node* e, const ScopeCtx& sc) {
  switch (e->kind()) {
    case nkVar:
      return ctx.declaredInts.contains(fnVarKey(resolveVarRef(sc, e->varName())));
    case nkCall:
      return !e->callIsBuiltin() && !e->callName().empty() &&
             ctx.declaredInts.contains(fnVarKey(e->callName(), kelsoReturnName()));
    case nkCoerce:
      return intTypeName(e->coerceTargetType());
    default:
      return false;
  }
}

// Whether the value is integer arithmetic (+, -, *, %, signs, ?: and int())
// over integer literals and at least one declared integer: the interpreter
// computes it in int64, so its digits past 2^53 and its overflow error
// exist only in a boxed or integer binding, never in a double.
bool carriesDeclaredInt(const ScalarCtx& ctx, const Node* value, const ScopeCtx& sc) {
  if (ctx.declaredInts.empty() || !value) return false;
  // One unsuitable leaf refuses the whole value, and literals alone do not count. With n declared
  // an integer, n * 2 + 1 is true, while 2 + 1 and n + 0.5 are false.
  bool declared = false;
  std::vector<const Node*> work{value};
  while (!work.empty()) {
    const Node* e = work.back();
    work.pop_back();
    if (!e) return false;
    if (isDeclaredIntLeaf(ctx, e, sc)) {
      declared = true;
      continue;
    }
    switch (e->kind()) {
      case nkNumber:
        if (numberLiteralTy(e) != tyInt) return false;
        break;
      case nkUnary:
        if (e->unOp() == uoNot) return false;
        work.push_back(e->unOperand().get());
        break;
      case nkBinary:
        if (e->binOp() != boAdd && e->binOp() != boSub && e->binOp() != boMul &&
            e->binOp() != boMod)
          return false;
        work.push_back(e->binL().get());
        work.push_back(e->binR().get());
        break;
      case nkTernary:
        // Only the arms can become the value; the condition may be of any type.
        work.push_back(e->ternThen().get());
        work.push_back(e->ternElse().get());
        break;
      case nkCall: {
        if (!e->callIsBuiltin() || e->callName() != "int" || e->callArgs().size() != 1 ||
            intInferOff())
          return false;
        const Node* arg = e->callArgs()[0].get();
        // A quotient is accepted only inside int() and with a divisor isExactIntDivisor allows;
        // both operands must then pass too. A bare n / 2 is refused at the nkBinary case.
        if (arg && arg->kind() == nkBinary && arg->binOp() == boDiv) {
          if (!isExactIntDivisor(arg->binR().get())) return false;
          work.push_back(arg->binL().get());
          work.push_back(arg->binR().get());
        } else {
          work.push_back(arg);
        }
        break;
      }
      default:
        return false;
    }
  }
  return declared;
}

// Arrays an element store of which holds integer arithmetic over a declared
// integer: their elements may hold any int64 (holdsWideInt).
void noteWideElemArrays(ScalarCtx& ctx, Node* program) {
  // Works from declaredInts, so noteDeclaredInts must have run. One such store marks the whole
  // array, whatever its other elements hold.
  if (ctx.declaredInts.empty()) return;
  walkWithScope(program, initScopeCtx(), [&ctx](Node* n, const ScopeCtx& sc) {
    if (n->kind() != nkAssign) return;
    const Node* tgt = n->asgnTarget().get();
    if (tgt && tgt->kind() == nkIndex && carriesDeclaredInt(ctx, n->asgnValue().get(), sc))
      ctx.wideElemArrays.insert(fnVarKey(resolveVarRef(sc, tgt->idxArr())));
  });
}

// A plain copy of a declared integer or of an element that holds one: the
// copy keeps the int64's digits only boxed, as a copy of a huge literal
// does, and untyped arithmetic on it is AWK's.
bool copiesWideInt(const ScalarCtx& ctx, const Node* value, const ScopeCtx& sc) {
  if (!value) return false;
  if (value->kind() == nkVar) return carriesDeclaredInt(ctx, value, sc);
  return isElementValue(value) && holdsWideInt(ctx, value, sc);
}

void declRule(ScalarCtx& ctx, Node* n, const ScopeCtx& sc) {
  if (!n->declInit() || n->declName().empty()) return;
  const VarRef target{"", n->declName()};
  const Node* init = n->declInit().get();
  const TypeExpr* dt = n->declType().get();
  // The annotation outranks the initialiser: a numeric type replaces the observed one even for a
  // string, so an int declared with "3" is tyInt. An annotated binding otherwise left as a string
  // is boxed, while without an annotation it stays tyStr.
  auto typeOf = [&]() {
    ScalarTy t = exprScalarTy(ctx, init, sc);
    if (isNumericDecl(dt)) t = declNumericTy(dt);
    // A collection let given no initialiser starts at the number 0, yet a
    // subscript of it must still refuse: never a native number.
    if (dt && (t == tyStr || isCollectionOrBytesTypeName(dt->name))) t = tyBoxed;
    return t;
  };
  if (!dt && copiesWideInt(ctx, init, sc)) ctx.unsafeMagnitude.insert(fnVarKey(target));
  if (init->kind() == nkVar) {
    VarRef src = resolveVarRef(sc, init->varName());
    // The source may have no type yet, so the edge is kept for propagateCopyEdges; with inference
    // switched off, no type is bound here at all.
    ctx.copyEdges.push_back(CopyEdge{target, src, n->line, n->col});
    if (!intInferOff())
      bindScalarTy(ctx, target, typeOf(), n->line, n->col,
                   !dt && ctx.softTy.contains(fnVarKey(src)));
    return;
  }
  if (!dt &&
      (isHugeIntLiteral(init) || isHugeIntLiteralArith(init) || carriesDeclaredInt(ctx, init, sc)))
    ctx.unsafeMagnitude.insert(fnVarKey(target));
  // An element read binds softly unless annotated, because an AWK array may hold both strings and
  // numbers.
  bindScalarTy(ctx, target, typeOf(), n->line, n->col, !dt && isElementValue(init));
}

void assignRule(ScalarCtx& ctx, Node* n, const ScopeCtx& sc) {
  const Node* tgt = n->asgnTarget().get();
  if (!tgt || tgt->kind() != nkVar) return;
  const VarRef target = resolveVarRef(sc, tgt->varName());
  const Node* value = n->asgnValue().get();
  if (isNumericDecl(n->asgnDeclType().get())) {
    // A numeric annotation settles the type by itself: the value is not typed and no copy edge is
    // left.
    bindScalarTy(ctx, target, declNumericTy(n->asgnDeclType().get()), n->line, n->col, false);
    return;
  }
  switch (n->asgnOp()) {
    case aoAdd:
    case aoSub:
    case aoMul:
    case aoMod: {
      // Compound arithmetic yields a number whatever the right side is, so a string or unknown
      // operand gives float. Only an integer operand can keep tyInt: x += 1 does, x += 0.5 does
      // not, and neither does x %= 0 with a literal zero.
      ScalarTy t = tyFloat;
      if (exprScalarTy(ctx, value, sc) == tyInt) {
        if (n->asgnOp() == aoMod && isZeroIntLiteral(value))
          t = tyFloat;
        else
          t = compoundStaysInt(ctx, n) ? tyInt : tyFloat;
      }
      bindScalarTy(ctx, target, t, n->line, n->col, false);
      return;
    }
    case aoDiv:
    case aoPow:
      bindScalarTy(ctx, target, tyFloat, n->line, n->col, false);
      return;
    default:
      break;
  }
  if (copiesWideInt(ctx, value, sc)) ctx.unsafeMagnitude.insert(fnVarKey(target));
  if (value && value->kind() == nkVar) {
    VarRef src = resolveVarRef(sc, value->varName());
    ctx.copyEdges.push_back(CopyEdge{target, src, n->line, n->col});
    if (!intInferOff())
      bindScalarTy(ctx, target, exprScalarTy(ctx, value, sc), n->line, n->col,
                   ctx.softTy.contains(fnVarKey(src)));
    return;
  }
  if (isHugeIntLiteral(value) || isHugeIntLiteralArith(value) || carriesDeclaredInt(ctx, value, sc))
    ctx.unsafeMagnitude.insert(fnVarKey(target));
  bindScalarTy(ctx, target, exprScalarTy(ctx, value, sc), n->line, n->col, isElementValue(value));
}

void bindVarNode(ScalarCtx& ctx, const Node* v, const ScopeCtx& sc, ScalarTy t, const Node* at) {
  if (v && v->kind() == nkVar)
    bindScalarTy(ctx, resolveVarRef(sc, v->varName()), t, at->line, at->col, false);
}

// Writes that have no assignment node: the value written is not typed, so
// the binding is dynamic.
void hiddenWrites(ScalarCtx& ctx, Node* n, const ScopeCtx& sc) {
  switch (n->kind()) {
    case nkForIn:
      bindScalarTy(ctx, resolveVarRef(sc, n->fiVar()), tyBoxed, n->line, n->col, false);
      return;
    case nkSelect:
      for (const SelectGuard& g : n->selGuards())
        if (!g.sgBind.empty())
          bindScalarTy(ctx, resolveVarRef(sc, g.sgBind), tyBoxed, n->line, n->col, false);
      return;
    case nkCall: {
      const NodeList& args = n->callArgs();
      if (n->callIsBuiltin()) {
        // With two arguments sub and gsub edit $0, so there is no variable to box.
        if ((n->callName() == "sub" || n->callName() == "gsub") && args.size() >= 3)
          bindVarNode(ctx, args[2].get(), sc, tyBoxed, n);
        return;
      }
      const FuncInfo* f = ctx.a->functions.find(n->callName());
      if (!f) return;
      // Each argument is matched to its parameter by name if it has one, else by position, and
      // only the modes pmInout and pmAlias box the variable. If f has a as pmInout and b plain, a
      // call naming b for x and a for y boxes y alone.
      for (size_t i = 0; i < args.size(); ++i) {
        std::string pname;
        const StrList& names = n->callArgNames();
        if (i < names.size() && !names[i].empty())
          pname = names[i];
        else if (i < f->params.size())
          pname = f->params[i];
        size_t pi = 0;
        while (pi < f->params.size() && f->params[pi] != pname) ++pi;
        if (pi >= f->paramModes.size()) continue;
        if (f->paramModes[pi] == pmInout || f->paramModes[pi] == pmAlias)
          bindVarNode(ctx, args[i].get(), sc, tyBoxed, n);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

void applyBindingRules(ScalarCtx& ctx, Node* program) {
  // Done once per context, and before the walk, because the rules read both sets; the array pass
  // itself needs the declared integers complete.
  if (!ctx.declaredIntsKnown) {
    noteDeclaredInts(ctx, program);
    noteWideElemArrays(ctx, program);
  }
  walkWithScope(program, initScopeCtx(), [&ctx](Node* n, const ScopeCtx& sc) {
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
      case nkStatic:
        declRule(ctx, n, sc);
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        bindVarNode(ctx, n->incrTarget().get(), sc, tyInt, n);
        break;
      case nkAssign:
        assignRule(ctx, n, sc);
        break;
      case nkGetline:
        bindVarNode(ctx, n->glTarget().get(), sc, tyConv, n);
        break;
      case nkGetval:
        bindVarNode(ctx, n->gvTarget().get(), sc, tyConv, n);
        break;
      default:
        hiddenWrites(ctx, n, sc);
        break;
    }
  });
}

void propagateCopyEdges(ScalarCtx& ctx) {
  if (ctx.copyEdges.empty()) return;
  // Edges may stand in the wrong order for one pass. With z from y listed before y from x and only
  // x typed, as an integer, pass 0 types y, pass 1 types z and pass 2 finds nothing to do.
  const size_t limit = ctx.copyEdges.size() + 1;
  for (size_t pass = 0;; ++pass) {
    bool changed = false;
    for (const CopyEdge& e : ctx.copyEdges) {
      // A copy of an integer past 2^53 holds it too: as a double it would
      // lose its low digits, so the target stays where the source is kept.
      if (ctx.unsafeMagnitude.contains(fnVarKey(e.source)) &&
          ctx.unsafeMagnitude.insert(fnVarKey(e.target)))
        changed = true;
      ScalarTy t = ctx.tyOf(e.source);
      if (t == tyUnknown) continue;
      ScalarTy before = ctx.tyOf(e.target);
      // Softness travels with the type, so a copy of an element's copy can still be boxed without
      // a diagnostic.
      bindScalarTy(ctx, e.target, t, e.line, e.col, ctx.softTy.contains(fnVarKey(e.source)));
      if (ctx.tyOf(e.target) != before) changed = true;
    }
    if (!changed || pass + 1 > limit) return;
  }
}

}  // namespace ombrix
