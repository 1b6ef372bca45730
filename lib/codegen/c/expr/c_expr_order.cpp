// Fresh temporaries and the interpreter's evaluation order: C leaves the
// order of call arguments and operator operands open (gcc runs arguments
// right to left), so operands with effects are bound to temporaries left to
// right whenever another operand could observe them.
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

// One counter serves all prefixes, so a statement expression nested in another's initializer gets
// its own names: a repeated name there would make a C variable read itself while uninitialized.
std::string freshTemp(std::string_view prefix) {
  std::string s(prefix);
  s += std::to_string(cemitState().tempCounter++);
  return s;
}

namespace {

// One function whose name starts with this prefix is enough: mayHaveEffects then tests every
// operator in the program under the stricter setting.
bool programDispatchesOperators(const AnalysisResult& analysis) {
  for (const auto& entry : analysis.functions)
    if (entry.first.rfind("__trait_dispatch_", 0) == 0) return true;
  return false;
}

bool isLiteralNode(const Node* n) {
  return n && (n->kind() == nkNumber || n->kind() == nkString || n->kind() == nkRegex);
}

}  // namespace

bool mayHaveEffects(const Node* e, const AnalysisResult& analysis) {
  if (!e) return false;
  return !isPureExprWithout(e, !programDispatchesOperators(analysis), "");
}

// An effect matters only if another operand is not a literal: a call beside 1 stays inline, a call
// beside a variable needs order.
bool operandsNeedOrder(const std::vector<COperand>& ops, const AnalysisResult& analysis) {
  int effects = 0;
  int nonLiteral = 0;
  int touching = 0;
  for (const COperand& op : ops) {
    if (op.node && mayHaveEffects(op.node, analysis))
      ++effects;
    else if (op.node && pureExprTouchesArrays(op.node))
      ++touching;
    // An operand without a node counts here, since nothing shows it to be constant.
    if (!op.node || op.madeRegex || !isLiteralNode(op.node)) ++nonLiteral;
  }
  // Element reads create elements: two of them run in the program's order.
  return (effects > 0 && nonLiteral > 1) || touching > 1;
}

bool nodesNeedOrder(const NodeList& args, const AnalysisResult& analysis) {
  std::vector<COperand> ops;
  ops.reserve(args.size());
  for (const NodeRef& a : args) ops.push_back({"", "", a.get()});
  return operandsNeedOrder(ops, analysis);
}

// Terms with equal text share one index, so x + 1 + x gives terms x and 1, keys "0,1,0" and ops
// "++" after x starts the accumulator elsewhere.
void ChainTable::addLink(const std::string& term, char op) {
  auto [at, added] = termAt.emplace(term, terms.size());
  if (added) terms.push_back(term);
  ops += op;
  keys += (keys.empty() ? "" : ",") + std::to_string(at->second);
}

std::string orderedCall(std::string_view head, const std::vector<COperand>& ops,
                        std::string_view tail, LowerCtx& cx) {
  std::string s;
  if (!operandsNeedOrder(ops, *cx.analysis)) {
    s = head;
    for (size_t i = 0; i < ops.size(); ++i) {
      if (i) s += ", ";
      s += ops[i].text;
    }
    s += tail;
    return s;
  }
  std::vector<std::string> names;
  s = "({ ";
  for (const COperand& op : ops) {
    // Literals read the same at any moment and stay inline; a pure variable read still gets a
    // temporary, or a later operand could change it first.
    if (op.node && !op.madeRegex && isLiteralNode(op.node)) {
      names.push_back(op.text);
      continue;
    }
    std::string t = freshTemp("__ombrix_ccat");
    s += op.ctype + " " + t + " = (" + op.text + "); ";
    names.push_back(t);
  }
  s += head;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i];
  }
  // The tail closes whatever the head opened, and this last expression is the value of the whole
  // statement expression.
  s += tail;
  s += "; })";
  return s;
}

// No literal case is needed as in orderedCall: two operands need order only when neither is a
// plain literal.
std::string orderedBinary(const COperand& a, std::string_view op, const COperand& b, LowerCtx& cx) {
  std::string mid = " ";
  mid += op;
  mid += " ";
  if (!operandsNeedOrder({a, b}, *cx.analysis)) return "(" + a.text + mid + b.text + ")";
  std::string ta = freshTemp("__ombrix_ccat");
  std::string tb = freshTemp("__ombrix_ccat");
  return "({ " + a.ctype + " " + ta + " = (" + a.text + "); " + b.ctype + " " + tb + " = (" +
         b.text + "); (" + ta + mid + tb + "); })";
}

}  // namespace ombrix
