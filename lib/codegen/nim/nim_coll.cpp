// Collections, structs and function values: literals, elements of a
// variable that holds a collection, the collection, Option and Result
// built-ins the runtime serves by name, struct constructors and field
// access, lambdas and calls of function values. Everything is boxed and
// the runtime's: the interpreter's collection module does the work.
#include "codegen/nim/nim_coll.hpp"

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/abi/abi_nim_coll.hpp"

namespace ombrix {

namespace {

bool hasEffectsIn(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkCall:
    case nkAssign:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkGetline:
    case nkInvoke:
      return true;
    default:
      break;
  }
  bool found = false;
  forEachChild(n, [&](const Node* c) { found = found || hasEffectsIn(c); });
  return found;
}

// The values in order, each bound once: a variable a later operand may
// change is taken as it is now.
std::string valueList(CodegenCtx& ctx, const std::vector<const Node*>& items, std::string& pre) {
  if (items.empty()) return "newSeq[AwkValue]()";
  std::string list = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    std::string t = freshTemp(ctx, "elem");
    pre += "let " + t + " = awkOwn(" + genBoxedExpr(ctx, items[i]) + "); ";
    list += (i > 0 ? ", " : "") + t;
  }
  return list + "]";
}

std::vector<const Node*> nodesOf(const NodeList& l) {
  std::vector<const Node*> v;
  v.reserve(l.size());
  for (const NodeRef& n : l) v.push_back(n.get());
  return v;
}

std::string wrapPre(const std::string& pre, const std::string& code) {
  return pre.empty() ? code : "(" + pre + code + ")";
}

}  // namespace

bool holdsCollectionName(CodegenCtx& ctx, const std::string& name) {
  if (isArrayName(ctx, name)) return false;
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return !it->second.isArray;
  if (!ctx.analysis.lexicalLets.empty() && ctx.analysis.lexicalLets.contains(name)) return true;
  const VarInfo* g = ctx.analysis.globals.find(name);
  return g && g->kind != vkArray;
}

std::string genCollectionLit(CodegenCtx& ctx, const Node* n) {
  std::string pre;
  if (n->collKind() == ckDict) {
    const NodeList& keys = n->collKeys();
    const NodeList& vals = n->collValues();
    size_t m = keys.size() < vals.size() ? keys.size() : vals.size();
    if (m == 0) return "awkDictLit(newSeq[AwkValue](), newSeq[AwkValue]())";
    // Each key runs before its value, pair by pair.
    std::string ks = "[", vs = "[";
    for (size_t i = 0; i < m; ++i) {
      std::string k = freshTemp(ctx, "key");
      std::string v = freshTemp(ctx, "val");
      pre += "let " + k + " = awkOwn(" + genBoxedExpr(ctx, keys[i].get()) + "); ";
      pre += "let " + v + " = awkOwn(" + genBoxedExpr(ctx, vals[i].get()) + "); ";
      ks += (i > 0 ? ", " : "") + k;
      vs += (i > 0 ? ", " : "") + v;
    }
    return "(" + pre + "awkDictLit(" + ks + "], " + vs + "]))";
  }
  std::string list = valueList(ctx, nodesOf(n->collElements()), pre);
  return wrapPre(pre, "awkCollLit(" + std::to_string(int(n->collKind())) + ", " + list + ")");
}

std::string genSubscriptValues(CodegenCtx& ctx, const NodeList& indices, std::string& pre) {
  return valueList(ctx, nodesOf(indices), pre);
}

std::string genCollElemRead(CodegenCtx& ctx, const Node* index, const std::string& base) {
  std::string pre;
  std::string b = freshTemp(ctx, "coll");
  pre = "let " + b + " = " + base + "; ";
  std::string keys = genSubscriptValues(ctx, index->idxIndices(), pre);
  return "(" + pre + "awkElem(" + b + ", " + keys + "))";
}

std::string genCollElemHas(CodegenCtx& ctx, const Node* in, const std::string& base) {
  std::string pre;
  std::string b = freshTemp(ctx, "coll");
  pre = "let " + b + " = " + base + "; ";
  std::string keys = genSubscriptValues(ctx, in->inIndices(), pre);
  return "(" + pre + "awkHasElem(" + b + ", " + keys + "))";
}

CallText genCollBuiltin(CodegenCtx& ctx, const Node* call, bool& served) {
  served = false;
  const std::string& name = call->callName();
  int arity = nimCollOpArity(name);
  if (arity == -1) return {};
  const NodeList& args = call->callArgs();
  size_t want = arity >= 0 ? size_t(arity) : 0;
  if (arity >= 0 && args.size() != want)
    throw CodegenError(name + "() expects " + std::to_string(want) + " argument(s), got " +
                       std::to_string(args.size()) + " at line " + std::to_string(call->line));
  if (arity < 0 && args.size() < 2)
    throw CodegenError(name + "() expects 2 or more argument(s), got " +
                       std::to_string(args.size()) + " at line " + std::to_string(call->line));
  for (const NodeRef& a : args)
    if (a && a->kind() == nkVar && isArrayName(ctx, a->varName()))
      refuseNode(call, "an array passed to " + name + "()");
  served = true;
  std::string pre;
  std::string list = valueList(ctx, nodesOf(args), pre);
  return CallText{wrapPre(pre, "awkCollOp(" + nimStrLit(name) + ", " + list + ")"), 'v'};
}

std::string genStructCtor(CodegenCtx& ctx, const Node* call) {
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) refuseNode(call, "a constructor call with named arguments");
  std::string pre;
  std::string list = valueList(ctx, nodesOf(call->callArgs()), pre);
  return wrapPre(pre, "awkMakeStruct(" + nimStrLit(call->callName()) + ", " + list + ")");
}

std::string genFieldAccess(CodegenCtx& ctx, const Node* n) {
  return "awkField(" + genBoxedExpr(ctx, n->faTarget().get()) + ", " + nimStrLit(n->faField()) +
         ")";
}

}  // namespace ombrix
