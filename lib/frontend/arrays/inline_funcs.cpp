// Inline candidates: pure or integer functions whose body only computes over
// parameters and scalar locals with numbers, arithmetic, conditions and a few
// mathematical built-ins, within a node budget.
#include "frontend/arrays/inline_funcs.hpp"

#include <string_view>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

bool isInlineMathBuiltin(std::string_view n) {
  return n == "int" || n == "sin" || n == "cos" || n == "exp" || n == "log" || n == "sqrt" ||
         n == "atan2";
}

bool allowedVar(const Node* t, const std::unordered_set<std::string>& allowed) {
  return t && t->kind() == nkVar && allowed.count(t->varName());
}

// An inout or alias parameter the body stores into: the store reaches the
// caller's variable, which an expanded copy of the body would not do.
bool writesByRefParam(const Node* def, const FuncInfo* info) {
  std::unordered_set<std::string> byRef;
  const StrList& params = def->fnParams();
  const auto& modes = def->fnParamModes();
  for (size_t i = 0; i < params.size(); ++i) {
    ParamMode m = i < modes.size() ? modes[i] : pmDefault;
    auto li = def->fnLocalIntents().find(params[i]);
    if (li != def->fnLocalIntents().end() && (li->second == pmInout || li->second == pmAlias))
      m = li->second;
    if (info && i < info->paramModes.size() && info->paramModes[i] != pmDefault)
      m = info->paramModes[i];
    if (m == pmInout || m == pmAlias) byRef.insert(params[i]);
  }
  if (byRef.empty()) return false;
  std::vector<const Node*> work{def->fnBody().get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    const Node* target = nullptr;
    if (n->kind() == nkAssign) target = n->asgnTarget().get();
    if (n->kind() == nkPreIncr || n->kind() == nkPreDecr || n->kind() == nkPostIncr ||
        n->kind() == nkPostDecr)
      target = n->incrTarget().get();
    if (target && target->kind() == nkVar && byRef.count(target->varName())) return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

}  // namespace

bool isSmallPureBody(const Node* n, int64_t& counter, int64_t limit,
                     const std::unordered_set<std::string>& allowed) {
  if (!n) return true;
  if (++counter > limit) return false;
  auto pass = [&](const Node* c) { return isSmallPureBody(c, counter, limit, allowed); };
  switch (n->kind()) {
    case nkBlock:
      for (const NodeRef& s : n->blkStmts())
        if (!pass(s.get())) return false;
      return true;
    case nkLocal:
      return !n->declInit() || pass(n->declInit().get());
    case nkExprStmt:
      return pass(n->esExpr().get());
    case nkIf:
      return pass(n->ifCond().get()) && pass(n->ifThen().get()) &&
             (!n->ifElse() || pass(n->ifElse().get()));
    case nkReturn:
      return !n->retVal() || pass(n->retVal().get());
    case nkNumber:
      return true;
    case nkVar:
      return allowed.count(n->varName()) != 0;
    case nkBinary:
      return pass(n->binL().get()) && pass(n->binR().get());
    case nkUnary:
      return pass(n->unOperand().get());
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return allowedVar(n->incrTarget().get(), allowed) && pass(n->incrTarget().get());
    case nkAssign:
      return allowedVar(n->asgnTarget().get(), allowed) && pass(n->asgnTarget().get()) &&
             pass(n->asgnValue().get());
    case nkTernary:
      return pass(n->ternCond().get()) && pass(n->ternThen().get()) && pass(n->ternElse().get());
    case nkCall:
      if (!n->callIsBuiltin() || !isInlineMathBuiltin(n->callName())) return false;
      for (const NodeRef& a : n->callArgs())
        if (!pass(a.get())) return false;
      return true;
    case nkCoerce:
      return pass(n->coerceExpr().get());
    default:
      return false;
  }
}

void findInlineFuncs(Node* program, AnalysisResult& res) {
  res.inlineFuncs.clear();
  if (!program || program->kind() != nkProgram) return;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const std::string& name = item->fnName();
    FuncInfo* info = res.functions.find(name);
    if (!((info && info->returnPure) || res.intFuncs.contains(name))) continue;
    std::unordered_set<std::string> allowed;
    bool ok = true;
    for (const std::string& p : item->fnParams()) {
      allowed.insert(p);
      const VarInfo* v = info ? info->locals.find(p) : nullptr;
      if (v && (v->kind == vkArray || v->kind == vkConflict)) ok = false;
    }
    if (info)
      for (const auto& [local, v] : info->locals) {
        allowed.insert(local);
        if (v.kind == vkArray || v.kind == vkConflict) ok = false;
      }
    const Node* body = item->fnBody().get();
    if (!ok || !body || writesByRefParam(item.get(), info)) continue;
    int64_t limit = body->kind() == nkBlock && body->blkStmts().size() >= 8 ? 50 : 400;
    int64_t counter = 0;
    if (!isSmallPureBody(body, counter, limit, allowed)) continue;
    res.inlineFuncs.insert(name);
    if (info) info->isSmallPure = true;
  }
}

}  // namespace ombrix
