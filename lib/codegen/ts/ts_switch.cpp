// Case statements: the front end's two desugared shapes recognised and
// written back as an if/else chain, a labelled block of ifs, or a
// TypeScript switch over arm indexes.
#include "codegen/ts/ts_switch.hpp"

#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Compare clamps the length at the end of s, so a name shorter than the prefix comes out unequal
// rather than out of range.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Inside a function the front end declares the generated variables first
// (declarations that become empty blocks once the names are hoisted into
// the function's parameters); the shapes start after them.
size_t shapeStart(const NodeList& st) {
  // Returns the index of the first statement that is neither a generated declaration nor an empty
  // block. It stops at a null entry too, and gives st.size() when everything is skipped, so
  // callers check the size before indexing. With one generated local and two empty blocks in
  // front, the shape starts at 3.
  size_t i = 0;
  while (i < st.size() && st[i] &&
         ((st[i]->kind() == nkLocal && startsWith(st[i]->declName(), "__ombrix_")) ||
          (st[i]->kind() == nkBlock && st[i]->blkStmts().empty())))
    i++;
  return i;
}

// Callers pass a non-null node from matchPlainAssign, which has checked that the target is a
// variable. The result is a reference to the name held by the tree, not a copy.
const std::string& assignedName(const Node* assign) { return assign->asgnTarget()->varName(); }

bool isDesugaredIf(const Node* n) {
  return n && n->kind() == nkIf && n->desugared && !n->ifElse() && n->ifThen() &&
         n->ifThen()->kind() == nkBlock;
}

// Drops one pair of parentheses around a whole expression.
std::string unparen(const std::string& s) {
  // The first and last characters being parentheses does not make them a pair. In "(a) + (b)" the
  // depth is back to 0 at index 2, before the end, so the text is returned unchanged, while "(f(a,
  // b))" loses its outer pair.
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return s;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (quote) {
      // An escaped character is stepped over, so an escaped quote does not end the literal and
      // brackets inside literals are not counted.
      if (c == '\\')
        i++;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`')
      quote = c;
    else if (c == '(' || c == '[' || c == '{')
      depth++;
    else if (c == ')' || c == ']' || c == '}') {
      // The opening parenthesis has closed before the end, so it does not enclose the whole text.
      if (--depth == 0 && i + 1 < s.size()) return s;
    } else if (c == ',' && depth == 1)
      return s;
  }
  return s.substr(1, s.size() - 2);
}

// Drops the last character (the newline after a closing brace) and goes on
// on the same line.
std::string joinElse(const std::string& chain, const std::string& next) {
  return chain.substr(0, chain.size() - 1) + " " + next;
}

}  // namespace

// Returns the assignment inside an expression statement when it is a plain one to a variable,
// otherwise null. Compound assignments and other targets are refused. The value is not checked
// here, and the pointer is borrowed from the tree.
const Node* matchPlainAssign(const Node* n) {
  if (!n || n->kind() != nkExprStmt || !n->esExpr()) return nullptr;
  const Node* a = n->esExpr().get();
  if (a->kind() != nkAssign || a->asgnOp() != aoAssign || !a->asgnTarget() ||
      a->asgnTarget()->kind() != nkVar)
    return nullptr;
  return a;
}

// Only the prefix of the name is compared, so role "case_done_" accepts "__ombrix_case_done_3"
// whatever its suffix.
const Node* matchRoleAssign(const Node* n, const std::string& role) {
  const Node* a = matchPlainAssign(n);
  return a && startsWith(assignedName(a), "__ombrix_" + role) ? a : nullptr;
}

bool isAssignOfNumber(const Node* n, const std::string& name, double number) {
  const Node* a = matchPlainAssign(n);
  return a && assignedName(a) == name && a->asgnValue() && a->asgnValue()->kind() == nkNumber &&
         a->asgnValue()->numVal() == number;
}

bool isNotVar(const Node* n, const std::string& name) {
  return n && n->kind() == nkUnary && n->unOp() == uoNot && n->unOperand() &&
         n->unOperand()->kind() == nkVar && n->unOperand()->varName() == name;
}

// Recognises StructType(name) == "Tag" in that operand order only, and returns the tag.
std::string matchStructTypeTest(const Node* n, const std::string& name) {
  if (!n || n->kind() != nkBinary || n->binOp() != boEq) return "";
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  if (!l || l->kind() != nkCall || l->callName() != "StructType" || l->callArgs().size() != 1 ||
      !r || r->kind() != nkString)
    return "";
  const Node* a = l->callArgs()[0].get();
  return a && a->kind() == nkVar && a->varName() == name ? r->strVal() : "";
}

// Accepts value = subject; done = 0; followed by a block of "if (!done) if (label) { ...; done = 1
// }" statements. caseValue and subject are written only on success, but arms is filled as the arms
// match, so after a false return it can hold the first few.
bool matchCaseChain(const Node* block, std::string& caseValue, NodeRef& subject,
                    std::vector<CaseArm>& arms) {
  if (!block || block->kind() != nkBlock) return false;
  const NodeList& st = block->blkStmts();
  const size_t at = shapeStart(st);
  // Exactly three statements must follow the prefix: the emitted text replaces the whole block, so
  // an extra statement would be lost.
  if (st.size() != at + 3) return false;
  const Node* value = matchRoleAssign(st[at].get(), "case_value_");
  const Node* done = matchRoleAssign(st[at + 1].get(), "case_done_");
  if (!value || !done || !isAssignOfNumber(st[at + 1].get(), assignedName(done), 0) ||
      !st[at + 2] || st[at + 2]->kind() != nkBlock)
    return false;
  const std::string& doneName = assignedName(done);
  for (const NodeRef& s : st[at + 2]->blkStmts()) {
    if (!s || s->kind() != nkIf || !s->desugared || s->ifElse() ||
        !isNotVar(s->ifCond().get(), doneName) || !isDesugaredIf(s->ifThen().get()))
      return false;
    const Node* test = s->ifThen().get();
    const NodeList& S = test->ifThen()->blkStmts();
    if (S.empty()) return false;
    CaseArm arm;
    const Node* label = test->ifCond().get();
    // A label that is the literal 1 always holds, so the arm is left without a condition, which
    // the emitters treat as the default.
    if (!(label && label->kind() == nkNumber && label->numVal() == 1)) arm.cond = test->ifCond();
    // The closing done = 1 is dropped from the body, since leaving the if/else chain or the
    // labelled block takes its place.
    if (isAssignOfNumber(S.back().get(), doneName, 1)) {
      arm.body.assign(S.begin(), S.end() - 1);
    } else if (isDesugaredIf(S.back().get())) {
      // A guarded arm sets done only inside its last if. The statements before that if become the
      // body and run whatever the guard gives; those inside it, less done = 1, become the tail.
      // When the guard fails, done stays 0 and later arms are still tested.
      const NodeList& G = S.back()->ifThen()->blkStmts();
      if (G.empty() || !isAssignOfNumber(G.back().get(), doneName, 1)) return false;
      arm.body.assign(S.begin(), S.end() - 1);
      arm.guard = S.back()->ifCond();
      arm.tail.assign(G.begin(), G.end() - 1);
    } else {
      return false;
    }
    arm.typeName = matchStructTypeTest(label, assignedName(value));
    arms.push_back(std::move(arm));
  }
  caseValue = assignedName(value);
  subject = value->asgnValue();
  return true;
}

// Walks down the left side of an "and" chain to the !done && !hit pair at its bottom. Labels are
// pushed on the way back up, so ((!done && !hit) && a) && b yields a, b in source order. The bare
// pair succeeds with no labels, which marks a default. On failure nothing has been pushed.
bool collectCaseLabels(const Node* cond, const std::string& done, const std::string& hit,
                       NodeList& labels) {
  if (!cond || cond->kind() != nkBinary || cond->binOp() != boAnd) return false;
  if (isNotVar(cond->binL().get(), done) && isNotVar(cond->binR().get(), hit)) return true;
  if (!collectCaseLabels(cond->binL().get(), done, hit, labels)) return false;
  labels.push_back(cond->binR());
  return true;
}

// Rebuilds the labels as a left-leaning "and" chain, (a && b) && c for three. No labels gives
// null, the mark of a default arm.
NodeRef conjoinLabels(const NodeList& labels) {
  if (labels.empty()) return nullptr;
  NodeRef c = labels[0];
  for (size_t i = 1; i < labels.size(); i++) c = newBinary(boAnd, c, labels[i]);
  return c;
}

// Here each arm is two statements: a test that sets hit to 1, then an if holding the arm's
// statements. As in matchCaseChain, caseValue and subject are set only on success and arms may be
// partly filled on failure.
bool matchFallthroughSwitch(const Node* block, std::string& caseValue, NodeRef& subject,
                            std::vector<CaseArm>& arms) {
  if (!block || block->kind() != nkBlock) return false;
  const NodeList& st = block->blkStmts();
  const size_t at = shapeStart(st);
  if (st.size() != at + 4) return false;
  const Node* value = matchRoleAssign(st[at].get(), "case_value_");
  const Node* hit = matchRoleAssign(st[at + 1].get(), "case_hit_");
  const Node* done = matchRoleAssign(st[at + 2].get(), "case_done_");
  if (!value || !hit || !done || !st[at + 3] || st[at + 3]->kind() != nkBlock) return false;
  const std::string& hitName = assignedName(hit);
  const std::string& doneName = assignedName(done);
  const NodeList& pairs = st[at + 3]->blkStmts();
  // An even count also keeps pairs[i + 1] below in range.
  if (pairs.size() % 2 != 0) return false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const Node* test = pairs[i].get();
    if (!test || test->kind() != nkIf || test->ifElse() || !test->ifThen() ||
        test->ifThen()->kind() != nkBlock || test->ifThen()->blkStmts().size() != 1 ||
        !isAssignOfNumber(test->ifThen()->blkStmts()[0].get(), hitName, 1))
      return false;
    NodeList labels;
    if (!collectCaseLabels(test->ifCond().get(), doneName, hitName, labels)) return false;
    const Node* run = pairs[i + 1].get();
    if (!run || run->kind() != nkIf || run->ifElse() || !run->ifThen() ||
        run->ifThen()->kind() != nkBlock)
      return false;
    const NodeList& S = run->ifThen()->blkStmts();
    CaseArm arm;
    // A trailing done = 1 is what ends an arm. Without it the arm runs on into the next one, and
    // an empty statement list counts as running on.
    if (!S.empty() && isAssignOfNumber(S.back().get(), doneName, 1)) {
      arm.body.assign(S.begin(), S.end() - 1);
    } else {
      arm.body = S;
      arm.fallsThrough = true;
    }
    arm.cond = conjoinLabels(labels);
    arms.push_back(std::move(arm));
  }
  caseValue = assignedName(value);
  subject = value->asgnValue();
  return true;
}

// Folds arms that have no statements into the arm they run on into, so that an if/else chain can
// express the switch. An arm that has statements and still runs on cannot be folded, and the
// result is false with flat possibly partly filled. Empty arms at the very end are dropped, having
// nothing to run.
bool flattenFallthroughArms(const std::vector<CaseArm>& arms, std::vector<CaseArm>& flat) {
  NodeRef pending;
  bool pendingDefault = false;
  for (const CaseArm& a : arms) {
    NodeRef c = a.cond;
    // Arms a and b empty and c with a body give pending a, then a || b, then one flat arm tested
    // by (a || b) || c.
    if (pending && c) c = newBinary(boOr, pending, c);
    // One default among the folded arms makes the merged arm a default, so its collected
    // conditions are dropped.
    const bool isDefault = !a.cond || pendingDefault;
    if (!a.fallsThrough) {
      CaseArm f;
      if (!isDefault) f.cond = c;
      f.body = a.body;
      flat.push_back(std::move(f));
      pending = nullptr;
      pendingDefault = false;
    } else if (a.body.empty()) {
      pending = c;
      pendingDefault = isDefault;
    } else {
      return false;
    }
  }
  return true;
}

// Reports a break that would leave a loop around n. Returning false keeps the walk out of a node's
// children. Continue is not looked for, because a TypeScript switch does not capture it.
bool hasLoopBreak(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&](const Node* x) {
    switch (x->kind()) {
      // A break in these belongs to them.
      case nkWhile:
      case nkDoWhile:
      case nkForC:
      case nkForIn:
      case nkLambda:
        return false;
      case nkBreak:
        found = true;
        return false;
      default:
        return !found;
    }
  });
  return found;
}

bool anyLoopBreak(const NodeList& stmts) {
  for (const NodeRef& s : stmts)
    if (hasLoopBreak(s.get())) return true;
  return false;
}

// Looks at the first statement after the prefix only, so true does not mean that matchCaseChain or
// matchFallthroughSwitch will accept the block.
bool startsDesugaredShape(const Node* block) {
  if (!block || block->kind() != nkBlock) return false;
  const NodeList& st = block->blkStmts();
  const size_t at = shapeStart(st);
  return at < st.size() && (matchRoleAssign(st[at].get(), "case_value_") ||
                            matchRoleAssign(st[at].get(), "for_coll_"));
}

// ---- emission

// The statements of a list as a block writes them, with the look-ahead a
// declaration takes.
void TsEmitter::emitTsStmtList(const NodeList& list, std::string& out) {
  // Emitting a statement can come back here for a nested list, so the look-ahead fields are saved
  // and put back for the enclosing list. They point into list only while this call runs.
  const NodeList* savedRest = restStmts;
  const size_t savedFrom = restFrom;
  ListFactsScope facts{*this, list};
  for (size_t i = 0; i < list.size(); i++) {
    restStmts = &list;
    restFrom = i + 1;
    emitTsStmt(list[i].get(), out);
  }
  restStmts = savedRest;
  restFrom = savedFrom;
}

// Tries the if/else form first and a real switch last. A false return leaves out untouched, so the
// caller can still write the block as it stands.
bool TsEmitter::switchBlock(const Node* n, std::string& out) {
  std::string caseValue;
  NodeRef subject;
  std::vector<CaseArm> arms;
  if (matchCaseChain(n, caseValue, subject, arms)) {
    out += emitTsCaseChain(caseValue, subject.get(), arms, true);
    return true;
  }
  // The failed first match may have left arms behind.
  arms.clear();
  if (!matchFallthroughSwitch(n, caseValue, subject, arms)) return false;
  std::vector<CaseArm> flat;
  if (flattenFallthroughArms(arms, flat)) {
    out += emitTsCaseChain(caseValue, subject.get(), flat, false);
    return true;
  }
  // A break there leaves the enclosing loop, which a switch would capture:
  // the generated statements stay as they are.
  for (const CaseArm& a : arms)
    if (anyLoopBreak(a.body)) return false;
  out += emitTsSwitch(caseValue, subject.get(), arms);
  return true;
}

// The subject as the generated variable would have stored it, held in the
// constant that stands for that variable: its text and its type's name.
std::pair<std::string, std::string> TsEmitter::caseSubject(const std::string& caseValue,
                                                           const Node* subject, bool anyTyped) {
  // A global the interpreter holds as a double takes integer arithmetic as
  // the double.
  const bool asDouble = floatGlobals.count(caseValue) && !isLocal(caseValue);
  // The context is 0 only for a subject typed int or i64 whose variable is not kept as a double.
  int ctx = 1;
  if (!asDouble) {
    std::string t = intTypeOf(subject);
    if (t == "int" || t == "i64") ctx = 0;
  }
  TsExpr v;
  {
    DoubleCtxScope scope(doubleCtx, ctx);
    v = exactInt(subject, emitTsExpr(subject));
  }
  if (v.ty == tyVal) v.text = shared(subject, v);
  std::string text = tsToVal(v);
  TsTy ty = v.ty == tyBool ? tyNum : v.ty;
  if (asDouble && (v.ty == tyBig || !v.intText.empty())) {
    text = tsToNum(v);
    ty = tyNum;
  }
  // A 64-bit integer that may still be unset is held as it is.
  if (ty == tyBig && !v.unset.empty()) ty = tyVal;
  // The table is indexed by the TsTy value, so its order has to follow that enum.
  static const char* const kNames[] = {"AwkVal", "number", "string", "number", "bigint"};
  return {unparen(text), anyTyped ? "any" : kNames[ty]};
}

std::string TsEmitter::emitTsCaseArm(const CaseArm& arm, const std::string& caseValue,
                                     const std::string& label, bool isLast) {
  std::string out;
  // The scope stays open through the guard and the tail, so both can use names declared by the
  // body.
  scopes.emplace_back();
  // A variant arm's statements see the case value as that struct.
  if (!arm.typeName.empty()) knownTags[caseValue] = arm.typeName;
  indent++;
  emitTsStmtList(arm.body, out);
  if (arm.guard) {
    out += tsIndent() + "if (" + unparen(cond(arm.guard.get())) + ") {\n";
    scopes.emplace_back();
    indent++;
    emitTsStmtList(arm.tail, out);
    // The break sits inside the guard's if: when the guard fails, control drops out of this arm
    // and reaches the next arm's test. The last arm needs no break, and neither do statements that
    // already end in a jump.
    if (!label.empty() && !isLast && !endsInJump(arm.tail))
      out += tsIndent() + "break " + label + ";\n";
    indent--;
    scopes.pop_back();
    out += tsIndent() + "}\n";
  } else if (!label.empty() && !isLast && !endsInJump(arm.body)) {
    out += tsIndent() + "break " + label + ";\n";
  }
  indent--;
  knownTags.erase(caseValue);
  scopes.pop_back();
  return out;
}

std::string TsEmitter::emitTsCaseChain(const std::string& caseValue, const Node* subject,
                                       const std::vector<CaseArm>& arms, bool anyTyped) {
  const std::string I = tsIndent();
  // A default arm that is not the last would end an if/else chain early,
  // and the arms after it must not run once it has: every arm but the last
  // leaves the block, as does one with a guarded tail.
  bool labelled = false;
  for (size_t i = 0; i < arms.size(); i++)
    labelled = labelled || !arms[i].tail.empty() || (!arms[i].cond && i + 1 < arms.size());
  // The label takes its number before the constant does. With counter at 4, a labelled block gets
  // __case5 and __cv6, an unlabelled one just __cv5.
  std::string label = labelled ? "__case" + std::to_string(++counter) : "";
  std::string out = I + (labelled ? label + ": {\n" : "{\n");
  const std::string cv = "__cv" + std::to_string(++counter);
  // The subject is computed before the constant is bound: it reads the
  // variable's outer meaning, if any.
  auto [text, type] = caseSubject(caseValue, subject, anyTyped);
  scopes.emplace_back();
  // From here to the pop, the generated variable's name resolves to the constant, which is how the
  // arms' conditions and bodies come to read it.
  innermostScope(*this)[caseValue] = TsLocal{cv, "", false};
  indent++;
  const std::string J = tsIndent();
  out += J + "const " + cv + ": " + type + " = " + text + ";\n";
  std::string chain;
  for (size_t i = 0; i < arms.size(); i++) {
    const CaseArm& a = arms[i];
    // The test is produced before emitTsCaseArm opens the arm's scope and records its struct tag,
    // so neither affects it.
    std::string test = a.cond ? unparen(cond(a.cond.get())) : "";
    std::string body = emitTsCaseArm(a, caseValue, label, i + 1 == arms.size());
    if (labelled) {
      out += J + (a.cond ? "if (" + test + ") {\n" : "{\n") + body + J + "}\n";
      continue;
    }
    // Without a label, an arm lacking a condition can only be the last. It becomes the closing
    // else, or a bare block when it is the only arm.
    std::string head = a.cond ? "if (" + test + ") {\n" : chain.empty() ? "{\n" : "else {\n";
    std::string piece = head + body + J + "}\n";
    if (chain.empty())
      chain = J + piece;
    else
      chain = joinElse(chain, a.cond ? "else " + piece : piece);
  }
  out += chain;
  indent--;
  scopes.pop_back();
  return out + I + "}\n";
}

// Arm conditions are arbitrary expressions, so they cannot be case labels. A conditional
// expression picks the index of the first arm that holds, and the switch runs over those indexes.
std::string TsEmitter::emitTsSwitch(const std::string& caseValue, const Node* subject,
                                    const std::vector<CaseArm>& arms) {
  const std::string I = tsIndent();
  std::string out = I + "{\n";
  const std::string cv = "__cv" + std::to_string(++counter);
  auto [text, type] = caseSubject(caseValue, subject, false);
  scopes.emplace_back();
  innermostScope(*this)[caseValue] = TsLocal{cv, "", false};
  indent++;
  const std::string J = tsIndent();
  out += J + "const " + cv + ": " + type + " = " + text + ";\n";
  std::string selector;
  size_t firstDefault = arms.size();
  // For conditions a and b and a default third, the selector is "a ? 0 : b ? 1 : 2". The loop
  // stops at the first default, since no later test could be reached.
  for (size_t i = 0; i < arms.size() && firstDefault == arms.size(); i++) {
    if (arms[i].cond)
      selector += unparen(cond(arms[i].cond.get())) + " ? " + std::to_string(i) + " : ";
    else
      firstDefault = i;
  }
  // Without a default, -1 matches no case and the switch does nothing.
  selector += firstDefault < arms.size() ? std::to_string(firstDefault) : "-1";
  // Arms after the default are entered only by running on into them; the
  // selector's literal type would not admit their indexes.
  if (firstDefault + 1 < arms.size()) selector = "(" + selector + ") as number";
  out += J + "switch (" + selector + ") {\n";
  for (size_t i = 0; i < arms.size(); i++) {
    out += J + "  case " + std::to_string(i) + ": {\n";
    // The cases of a switch share one block scope in TypeScript, so each arm gets its own braces
    // and its own emitter scope, and declarations in different arms do not collide.
    scopes.emplace_back();
    indent += 2;
    emitTsStmtList(arms[i].body, out);
    if (arms[i].fallsThrough)
      out += tsIndent() + "// falls through\n";
    else if (!endsInJump(arms[i].body))
      out += tsIndent() + "break;\n";
    indent -= 2;
    scopes.pop_back();
    out += J + "  }\n";
  }
  out += J + "}\n";
  indent--;
  scopes.pop_back();
  return out + I + "}\n";
}

}  // namespace ombrix
