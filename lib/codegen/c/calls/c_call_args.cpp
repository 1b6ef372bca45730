// Binding call arguments to parameters as the interpreter does (named ones
// through the shared binder) and passing them in parameter order while they
// are evaluated in call order: C leaves the order of arguments open.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Matches a user call's arguments to its parameters and builds the C text of the call. Binding
// yields, for each parameter, the index of the argument it takes, negative where none was given,
// and refuses a call it can't bind by throwing. orderedArgCall then sorts the given arguments by
// call position, has bindInCallOrder move them into temporaries where order matters, and puts the
// texts back at their parameters. The temporaries' declarations travel as a separate string until
// withDecls joins them to the call.
CallBinding bindUserCall(const Node* call, const LowerCtx& cx) {
  CallBinding b;
  const std::string& name = call->callName();
  b.fnDef = resolveCallTarget(name, call->srcFile, *cx.userFuncDefs);
  if (!b.fnDef) throw CEmitUnsupported("call of an unknown function: " + shownName(name));
  if (!envWithFallback("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty())
    throw CEmitUnsupported(
        "function calls under OMBRIX_JIT_DEBUG are interp-only for now; run "
        "with --interp");
  const StrList& params = b.fnDef->fnParams();
  const NodeList& args = call->callArgs();
  if (args.size() > params.size())
    throw CEmitUnsupported("more arguments than parameters in call to " + shownName(name));
  ArgBinding ab = bindNamedArgs(call->callArgNames(), args.size(), params);
  if (!ab.error.empty())
    throw CEmitUnsupported("named-argument binding error in call to " + shownName(name) + ": " +
                           ab.error);
  b.slots = std::move(ab.slots);
  return b;
}

namespace {

// Reading an element creates it, so two arguments that read elements make
// them in call order, which a later for-in shows.
bool readsElement(const Node* e) {
  return anyNode(e, [](const Node* n) { return n->kind() == nkIndex; });
}

// Counts operands, not reads: a single operand with two element reads gives 1 and asks for no
// temporaries here.
bool elementReadsNeedOrder(const std::vector<COperand>& ops) {
  int reads = 0;
  for (const COperand& op : ops)
    if (op.node && readsElement(op.node)) ++reads;
  return reads > 1;
}

}  // namespace

// Rewrites the text of ops in place, so callers must build the call from ops afterwards and put
// the returned declarations before it. An empty result means the texts are unchanged.
std::string bindInCallOrder(std::vector<COperand>& ops, LowerCtx& cx) {
  if (!operandsNeedOrder(ops, *cx.analysis) && !elementReadsNeedOrder(ops)) return "";
  std::string decls;
  for (COperand& op : ops) {
    const Node* n = op.node;
    // A literal gives the same value whenever it is evaluated, so it stays inline; an operand
    // without a node gets a temporary.
    if (n && (n->kind() == nkNumber || n->kind() == nkString)) continue;
    std::string t = freshTemp("__ombrix_arg");
    decls += op.ctype + " " + t + " = (" + op.text + "); ";
    op.text = std::move(t);
  }
  return decls;
}

// Uses a statement expression, so the result still stands wherever a value is expected.
std::string withDecls(const std::string& decls, const std::string& value) {
  return decls.empty() ? value : "({ " + decls + value + "; })";
}

std::string orderedArgCall(std::string_view head, const std::vector<BoundArg>& perParam,
                           std::string_view tail, LowerCtx& cx) {
  std::vector<size_t> given;
  for (size_t p = 0; p < perParam.size(); ++p)
    if (perParam[p].argIndex >= 0) given.push_back(p);
  // With parameters (a, b) and the call f(b: x(), a: y()), argIndex is 1 for a and 0 for b, so
  // given becomes {1, 0} and x() is bound first.
  std::sort(given.begin(), given.end(),
            [&](size_t a, size_t b) { return perParam[a].argIndex < perParam[b].argIndex; });
  std::vector<COperand> ops;
  for (size_t p : given) ops.push_back({perParam[p].ctype, perParam[p].text, perParam[p].node});
  std::string decls = bindInCallOrder(ops, cx);
  std::vector<std::string> texts;
  for (const BoundArg& a : perParam) texts.push_back(a.text);
  // Left-out parameters keep their placeholder text.
  for (size_t k = 0; k < given.size(); ++k) texts[given[k]] = ops[k].text;
  std::string s(head);
  for (size_t p = 0; p < texts.size(); ++p) {
    if (p) s += ", ";
    s += texts[p];
  }
  s += tail;
  return withDecls(decls, s);
}

std::string handleArrayText(const std::vector<std::string>& handles) {
  // No elements give a typed null pointer instead of an empty initializer list.
  if (handles.empty()) return "(int*)0";
  std::string s = "(int[]){";
  for (size_t i = 0; i < handles.size(); ++i) s += (i ? ", " : "") + handles[i];
  return s + "}";
}

std::string nameArrayText(const std::vector<std::string>& names) {
  if (names.empty()) return "(const char**)0";
  std::string s = "(const char*[]){";
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + cStrLit(names[i]);
  return s + "}";
}

}  // namespace ombrix
