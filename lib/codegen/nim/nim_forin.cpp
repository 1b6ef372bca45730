// The in-place key walk of a for-in loop. A snapshot is always right; the
// walk in place is taken only where nothing the body does can add, delete
// or move a key: it stores into no element of the array and never names
// the array whole (delete, split, a call taking it), calls no user
// function, reads no input, and the program handles no signal.
#include "codegen/nim/nim_forin.hpp"

#include <algorithm>
#include <string_view>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Built-ins that only read their operands.
bool readsOnly(std::string_view name) {
  static constexpr std::string_view kPure[] = {"int",    "sin",     "cos",     "exp",    "log",
                                               "sqrt",   "index",   "atan2",   "match",  "length",
                                               "substr", "tolower", "toupper", "sprintf"};
  return std::find(std::begin(kPure), std::end(kPure), name) != std::end(kPure);
}

// No getline and no call other than the reading built-ins, anywhere below.
bool callsNothing(const Node* body) {
  bool ok = true;
  walkPreOrder(const_cast<Node*>(body), [&](Node* n) {
    if (!ok) return false;
    if (n->kind() == nkGetline) ok = false;
    if (n->kind() == nkCall &&
        (!n->callIsBuiltin() || !n->nsPath().empty() || !readsOnly(n->callName())))
      ok = false;
    return ok;
  });
  return ok;
}

bool isParamOfCurrent(const CodegenCtx& ctx, const std::string& name) {
  if (ctx.curFunc.empty()) return false;
  const FuncInfo* f = ctx.analysis.functions.find(ctx.curFunc);
  return f && std::find(f->params.begin(), f->params.end(), name) != f->params.end();
}

}  // namespace

bool forInWalksLive(const CodegenCtx& ctx, const Node* forIn) {
  const std::string& a = forIn->fiArr();
  if (ctx.hasSignals || a == "ENVIRON" || a == "ARGV") return false;
  if (isParamOfCurrent(ctx, a)) return false;
  const Node* body = forIn->fiBody().get();
  if (!body) return true;
  return isSimpleForInBody(body, a, forIn->fiVar()) && callsNothing(body);
}

}  // namespace ombrix
