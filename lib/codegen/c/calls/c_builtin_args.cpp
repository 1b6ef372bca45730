// Arguments of built-in calls: each context's text of one argument, and the
// call builder that keeps the interpreter's order of evaluation. C leaves
// the order of call arguments open, so when two arguments may meet through
// an effect each is bound to a temporary first, in the order the
// interpreter evaluates them (left to right, as other AWKs do, unless a
// call names another order).
#include <algorithm>

#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

namespace {

bool isLiteralArg(const BArg& a) {
  const Node* n = a.node;
  return n && !a.madeRegex &&
         (n->kind() == nkNumber || n->kind() == nkString || n->kind() == nkRegex);
}

// A text of no source expression takes no place in the order.
bool argsNeedOrder(const std::vector<BArg>& args, LowerCtx& cx) {
  if (std::all_of(args.begin(), args.end(), [](const BArg& a) { return a.node; }))
    return operandsNeedOrder(args, *cx.analysis);
  std::vector<COperand> sourced;
  for (const BArg& a : args)
    if (a.node) sourced.push_back(a);
  return operandsNeedOrder(sourced, *cx.analysis);
}

const Node* argNode(const Node* call, size_t i) {
  const NodeList& args = call->callArgs();
  if (i >= args.size() || !args[i])
    throw CEmitUnsupported(call->callName() + " expects at least " + std::to_string(i + 1) +
                           (i ? " arguments" : " argument"));
  return args[i].get();
}

}  // namespace

BoundArgs bindArgs(const std::vector<BArg>& args, LowerCtx& cx,
                   const std::vector<size_t>& evalOrder) {
  BoundArgs b;
  for (const BArg& a : args) b.texts.push_back(a.text);
  if (!argsNeedOrder(args, cx)) return b;
  std::vector<size_t> order = evalOrder;
  if (order.empty())
    for (size_t i = 0; i < args.size(); ++i) order.push_back(i);
  for (size_t i : order) {
    const BArg& a = args[i];
    if (!a.node || isLiteralArg(a)) continue;
    std::string t = freshTemp("__ombrix_barg");
    b.decls += a.ctype + " " + t + " = (" + a.text + "); ";
    b.texts[i] = t;
  }
  return b;
}

FirstFormat bindFormatFirst(const NodeList& args, LowerCtx& cx) {
  const Node* f = args.empty() ? nullptr : args[0].get();
  if (!f) throw CEmitUnsupported("printf expects at least 1 argument");
  FirstFormat ff{"", nstrCtx(f, cx)};
  if (f->kind() == nkString || f->kind() == nkNumber || !nodesNeedOrder(args, *cx.analysis))
    return ff;
  std::string t = freshTemp("__ombrix_fmt");
  ff.decl = "ombrix_nstr_t " + t + " = " + ff.text + "; ";
  ff.text = t;
  return ff;
}

std::vector<size_t> dbParamsFirst(size_t n) {
  std::vector<size_t> order;
  for (size_t i = 2; i < n; ++i) order.push_back(i);
  order.push_back(0);
  order.push_back(1);
  return order;
}

std::string BoundArgs::wrap(const std::string& value) const {
  if (decls.empty()) return value;
  return "({ " + decls + value + "; })";
}

std::string builtinCall(std::string_view head, const std::vector<BArg>& args, std::string_view tail,
                        LowerCtx& cx, const std::vector<size_t>& evalOrder) {
  BoundArgs b = bindArgs(args, cx, evalOrder);
  std::string s(head);
  for (size_t i = 0; i < b.texts.size(); ++i) {
    if (i) s += ", ";
    s += b.texts[i];
  }
  s += tail;
  return b.wrap(s);
}

BArg argH(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = argNode(call, i);
  return {"int", vHandle(n, cx), n};
}
BArg argS(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = argNode(call, i);
  return {"const char*", strCtx(n, cx), n};
}
BArg argD(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = argNode(call, i);
  return {"double", emitExpr(n, cx), n};
}
BArg argN(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = argNode(call, i);
  return {"ombrix_nstr_t", nstrCtx(n, cx), n};
}
BArg argI(const Node* call, size_t i, LowerCtx& cx) {
  const Node* n = argNode(call, i);
  return {"long long", emitIntOperand(n, cx), n};
}
BArg fixedArg(std::string_view ctype, std::string_view text) {
  return {std::string(ctype), std::string(text), nullptr};
}

void needArgs(const Node* call, size_t n, std::string_view what) {
  if (call->callArgs().size() < n)
    throw CEmitUnsupported(call->callName() + " expects " + std::string(what));
}

}  // namespace ombrix
