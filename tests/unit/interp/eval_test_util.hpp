// Helpers of the expression-evaluation tests: an interpreter over a parsed
// BEGIN action whose statements are expressions, and shortcuts that
// evaluate the k-th of them in each context.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "interp/exec/interp.hpp"
#include "runtime/value/str.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix::testing {

// The interpreter of "BEGIN { <body> }" with its statements left unrun.
struct EvalFixture {
  InterpRef in;

  explicit EvalFixture(std::string_view body, Dialect dialect = dlCommon2024)
      : in(interpOf("BEGIN {\n" + std::string(body) + "\n}", {}, dialect)) {}

  Node* stmt(size_t k) const {
    for (const NodeRef& item : in->program->items()) {
      if (item->kind() != nkRule) continue;
      const NodeList& stmts = item->ruleAction()->blkStmts();
      if (k < stmts.size()) return stmts[k].get();
    }
    ADD_FAILURE() << "no statement " << k;
    return nullptr;
  }
  // The expression of statement k (an expression statement).
  Node* expr(size_t k = 0) const {
    Node* s = stmt(k);
    return s && s->kind() == nkExprStmt ? s->esExpr().get() : s;
  }
  AwkValue value(size_t k = 0) const {
    AwkValue v;
    evalExpr(*in, expr(k), v);
    return v;
  }
  std::string str(size_t k = 0) const { return std::string(toStr(value(k)).view()); }
  double num(size_t k = 0) const { return evalNum(*in, expr(k)); }
  int64_t integer(size_t k = 0) const { return evalInt(*in, expr(k)); }
  bool cond(size_t k = 0) const { return evalCond(*in, expr(k)); }
  // Runs statement k for its effect (an assignment, say).
  void run(size_t k) const {
    ExecFlow flow;
    execStmt(*in, stmt(k), flow);
  }
  // Runs each statement of the action, in order.
  void runAll() const {
    for (const NodeRef& item : in->program->items()) {
      if (item->kind() != nkRule) continue;
      for (const NodeRef& s : item->ruleAction()->blkStmts()) {
        ExecFlow flow;
        execStmt(*in, s.get(), flow);
      }
      return;
    }
  }
};

}  // namespace ombrix::testing
