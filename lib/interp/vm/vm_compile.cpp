// Lowers loops and rule actions to chunks. Plain variables, literals,
// arithmetic, comparisons, assignments, increments, conditions and the
// control statements are lowered; other expressions and statements go into
// the chunk whole and are handed to the tree walker, so their meaning can
// never drift from it.
#include "interp/vm/vm_compile.hpp"

#include <cmath>

#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/user_calls.hpp"

namespace ombrix {

namespace {

// The deepest stack a chunk may use; deeper expressions stay on the tree
// walker.
constexpr int64_t kMaxStack = 256;

void push(ChunkCompiler& c, int64_t n = 1) {
  c.depth += n;
  if (c.depth > c.chunk->maxStack) c.chunk->maxStack = c.depth;
  if (c.depth > kMaxStack) c.ok = false;
}
void pop(ChunkCompiler& c, int64_t n = 1) { c.depth -= n; }
void pushNum(ChunkCompiler& c) {
  ++c.numDepth;
  if (c.numDepth > c.chunk->maxNumStack) c.chunk->maxNumStack = c.numDepth;
  if (c.numDepth > kMaxStack) c.ok = false;
}

VmInstr instr(VmOp op, int64_t target = 0) {
  VmInstr i;
  i.op = op;
  i.target = target;
  return i;
}

int64_t addConst(ChunkCompiler& c, Node* n) {
  c.chunk->consts.emplace_back(n);
  return int64_t(c.chunk->consts.size()) - 1;
}

int64_t here(const ChunkCompiler& c) { return int64_t(c.chunk->code.size()); }

// A variable the chunk may hold by its cell: none of the special, built-in,
// function-reference, integer-parameter, namespaced or type names.
bool isChunkVar(Interp& in, const Node* n) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && !n->varIsFuncRef() &&
         !n->varIsIntParam() && n->varNsScope().empty() && !n->nsPrivate() &&
         !isSpecialVarName(n->varName()) && n->varName() != "ENVIRON" && n->varName() != "ARGV" &&
         !isTypeName(in, n->varName());
}

// A variable the interpreter holds as a native integer here: its cell keeps
// the integer and the interpreter's own checks (type, overflow, frozen)
// apply to every store.
bool isNativeVar(Interp& in, const Node* n) {
  return !in.nativeIntGlobals.empty() && isNativeIntGlobal(in, n->varName());
}

int64_t varSlot(ChunkCompiler& c, Node* var) {
  auto [it, fresh] = c.varIndex.try_emplace(var->varName(), int64_t(c.chunk->varNames.size()));
  if (fresh) {
    c.chunk->varNames.push_back(var->varName());
    c.chunk->varNodes.push_back(var);
    const bool native = isNativeVar(*c.in, var);
    c.chunk->varNative.push_back(native);
    if (native) c.chunk->nativeHandled.push_back(var->varName());
  }
  return it->second;
}

bool isArith(BinOp op) { return op <= boPow; }
bool isCompare(BinOp op) { return op >= boLt && op <= boNe; }

// Evaluating it twice is the same as once: a comparison over these may be
// handed back whole after its operands were read.
bool isPureExpr(Interp& in, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
    case nkString:
      return true;
    case nkVar:
      return isChunkVar(in, e);
    case nkBinary:
      return (isArith(e->binOp()) || isCompare(e->binOp())) && isPureExpr(in, e->binL().get()) &&
             isPureExpr(in, e->binR().get());
    case nkUnary:
      return e->unOp() != uoNot && isPureExpr(in, e->unOperand().get());
    default:
      return false;
  }
}

// An expression whose value the tree walker computes as a number from
// numbers: arithmetic over literals and plain variables.
bool isNumExpr(Interp& in, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return isChunkVar(in, e) && !isNativeVar(in, e);
    case nkBinary:
      return isArith(e->binOp()) && isNumExpr(in, e->binL().get()) &&
             isNumExpr(in, e->binR().get());
    case nkUnary:
      return e->unOp() != uoNot && isNumExpr(in, e->unOperand().get());
    default:
      return false;
  }
}

// Arithmetic at the top, so the numeric route cannot drop a string form
// that a plain copy would keep.
bool isArithNode(const Node* e) {
  return e && ((e->kind() == nkBinary && isArith(e->binOp())) ||
               (e->kind() == nkUnary && e->unOp() == uoNeg));
}

bool isSelfCall(const ChunkCompiler& c, const Node* e);
bool selfArgsCompile(const ChunkCompiler& c, const Node* call);
void compileSelfCall(ChunkCompiler& c, Node* e, bool wantNum);

// isNumExpr that also takes self calls under an arithmetic operator: their
// result is used as a number there, so it may travel as one. Not for the
// operands of a comparison, which may be handed back whole.
bool isNumExprWithCalls(const ChunkCompiler& c, const Node* e, bool nested) {
  if (!e) return false;
  switch (e->kind()) {
    case nkCall:
      return nested && isSelfCall(c, e) && selfArgsCompile(c, e);
    case nkBinary:
      return isArith(e->binOp()) && isNumExprWithCalls(c, e->binL().get(), true) &&
             isNumExprWithCalls(c, e->binR().get(), true);
    case nkUnary:
      return e->unOp() != uoNot && isNumExprWithCalls(c, e->unOperand().get(), true);
    default:
      return isNumExpr(*c.in, e);
  }
}

// forCompare: the operands of a numeric comparison, which the runner reads
// only when they hold plain numbers.
void compileNum(ChunkCompiler& c, Node* e, bool forCompare = false) {
  switch (e->kind()) {
    case nkCall:
      compileSelfCall(c, e, true);
      return;
    case nkNumber:
      emit(c, instr(opConstNum, addConst(c, e)));
      pushNum(c);
      return;
    case nkVar: {
      VmInstr i = instr(opLoadVarNum, varSlot(c, e));
      i.aux = forCompare ? 1 : 0;
      emit(c, i);
    }
      pushNum(c);
      return;
    case nkBinary: {
      compileNum(c, e->binL().get(), forCompare);
      compileNum(c, e->binR().get(), forCompare);
      VmInstr i = instr(opBinaryNumFast);
      i.binOp = e->binOp();
      emit(c, i);
      --c.numDepth;
      return;
    }
    default:  // unary plus or minus
      compileNum(c, e->unOperand().get(), forCompare);
      if (e->unOp() == uoNeg) emit(c, instr(opNegNum));
      return;
  }
}

void compileExpr(ChunkCompiler& c, Node* e, bool want);

void evalNodeWhole(ChunkCompiler& c, Node* e, bool want) {
  VmInstr i = instr(opEvalNode, addConst(c, e));
  i.voidCtx = !want;
  emit(c, i);
  if (want) push(c);
}

// Jumps recorded in `falseJumps` are taken when the condition is false.
void compileCond(ChunkCompiler& c, Node* e, std::vector<int64_t>& falseJumps) {
  // Numeric operands compare on the number stack; the runner checks that
  // every variable read held a plain number, else it asks the tree walker.
  if (e->kind() == nkBinary && isCompare(e->binOp()) && isNumExpr(*c.in, e->binL().get()) &&
      isNumExpr(*c.in, e->binR().get())) {
    compileNum(c, e->binL().get(), true);
    compileNum(c, e->binR().get(), true);
    VmInstr i = instr(opJumpIfNumCmpFalsy);
    i.cmpOp = e->binOp();
    i.redirTarget = addConst(c, e);
    falseJumps.push_back(emit(c, i));
    c.numDepth -= 2;
    return;
  }
  if (e->kind() == nkBinary && isCompare(e->binOp()) && isPureExpr(*c.in, e->binL().get()) &&
      isPureExpr(*c.in, e->binR().get())) {
    compileExpr(c, e->binL().get(), true);
    compileExpr(c, e->binR().get(), true);
    VmInstr i = instr(opJumpIfCmpFalsy);
    i.cmpOp = e->binOp();
    i.redirTarget = addConst(c, e);
    falseJumps.push_back(emit(c, i));
    pop(c, 2);
    return;
  }
  if (e->kind() == nkBinary && e->binOp() == boAnd) {
    compileCond(c, e->binL().get(), falseJumps);
    compileCond(c, e->binR().get(), falseJumps);
    return;
  }
  // Any other condition keeps the tree walker's truth rules (regex
  // literals match $0, strnums count as numbers).
  emit(c, instr(opMatch, addConst(c, e)));
  push(c);
  falseJumps.push_back(emit(c, instr(opJumpIfFalsy)));
  pop(c);
}

void patchAll(ChunkCompiler& c, const std::vector<int64_t>& jumps, int64_t dest) {
  for (int64_t j : jumps) patchTarget(c, j, dest);
}

// The literal of a native-integer update: an integral number below 2^53.
bool isNativeIntLiteral(const Node* k) {
  if (!k || k->kind() != nkNumber) return false;
  const double x = k->numVal();
  return std::trunc(x) == x && std::fabs(x) < 9007199254740992.0;
}

// The native-integer fast path of an update of `target` by literal k: the
// whole node (assignment or increment) is recorded, so whenever the fast
// form does not apply (the cell no longer holds an integer, it is frozen,
// the result overflows) the runner evaluates that node on the tree walker,
// which checks, raises or stores as it always does.
bool tryNativeIntFast(ChunkCompiler& c, Node* node, Node* target, AssignOp op, Node* k, bool post,
                      bool want) {
  if (envWithFallback("DORRIK_NATIVE_INT_FAST", "OMBRIX_NATIVE_INT_FAST", "") == "0") return false;
  if (op > aoMul || !isNativeIntLiteral(k)) return false;
  // Only a plain i64: narrower types are fitted by the tree walker.
  if (const std::string* t = c.in->nativeIntTypes.find(target->varName()); t && *t != "i64")
    return false;
  emit(c, instr(opConst, addConst(c, k)));
  push(c);
  VmInstr i = instr(post ? opNativeIntPost : opNativeIntCompound, varSlot(c, target));
  i.asgnOp = op;
  i.redirTarget = addConst(c, node);
  i.voidCtx = !want;
  emit(c, i);
  pop(c);
  if (want) push(c);
  return true;
}

// x = x op K is the update x op= K of the same variable.
bool matchSelfArith(const Node* target, const Node* value, AssignOp& op, Node*& k) {
  if (!value || value->kind() != nkBinary) return false;
  const Node* l = value->binL().get();
  if (!l || l->kind() != nkVar || l->varName() != target->varName()) return false;
  switch (value->binOp()) {
    case boAdd:
      op = aoAdd;
      break;
    case boSub:
      op = aoSub;
      break;
    case boMul:
      op = aoMul;
      break;
    default:
      return false;
  }
  k = value->binR().get();
  return true;
}

// An assignment to a native-integer variable: the fast form for a literal
// update, else the whole node on the tree walker.
void compileNativeAssign(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->asgnTarget().get();
  Node* value = e->asgnValue().get();
  varSlot(c, target);
  AssignOp op = e->asgnOp();
  Node* k = value;
  if (op == aoAssign) matchSelfArith(target, value, op, k);
  if (tryNativeIntFast(c, e, target, op, k, false, want)) return;
  evalNodeWhole(c, e, want);
}

void compileAssign(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->asgnTarget().get();
  Node* value = e->asgnValue().get();
  if (!isChunkVar(*c.in, target) || e->asgnIsIntTarget() || e->asgnDeclType() ||
      e->asgnFinalDecl() || !value ||
      (e->asgnOp() == aoAssign &&
       (isSelfConcatAssign(target, value) || isSelfPrependAssign(target, value)))) {
    evalNodeWhole(c, e, want);
    return;
  }
  if (isNativeVar(*c.in, target)) {
    compileNativeAssign(c, e, want);
    return;
  }
  int64_t slot = varSlot(c, target);
  if (e->asgnOp() == aoAssign) {
    if (isArithNode(value) && isNumExpr(*c.in, value)) {
      compileNum(c, value);
      VmInstr i = instr(opStoreVarNum, slot);
      i.voidCtx = !want;
      i.redirTarget = addConst(c, e);
      emit(c, i);
      --c.numDepth;
      if (want) push(c);
      return;
    }
    compileExpr(c, value, true);
    VmInstr i = instr(opStoreVar, slot);
    i.redirTarget = addConst(c, e);
    emit(c, i);
    if (!want) {
      emit(c, instr(opPop));
      pop(c);
    }
    return;
  }
  if (isNumExpr(*c.in, value)) {
    compileNum(c, value);
    VmInstr i = instr(opCompoundVarNumFast, slot);
    i.asgnOp = e->asgnOp();
    i.voidCtx = !want;
    i.redirTarget = addConst(c, e);
    emit(c, i);
    --c.numDepth;
    if (want) push(c);
    return;
  }
  compileExpr(c, value, true);
  VmInstr i = instr(opCompoundVar, slot);
  i.asgnOp = e->asgnOp();
  i.voidCtx = !want;
  i.redirTarget = addConst(c, e);
  emit(c, i);
  if (!want) pop(c);
}

Node* oneLiteral(ChunkCompiler& c, int64_t line) {
  NodeRef one = newNumber(1, "1", line, 0);
  Node* raw = one.get();
  c.chunk->consts.push_back(std::move(one));
  return raw;
}

void compileIncr(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->incrTarget().get();
  if (!isChunkVar(*c.in, target) || e->incrIsIntTarget()) {
    evalNodeWhole(c, e, want);
    return;
  }
  bool up = e->kind() == nkPreIncr || e->kind() == nkPostIncr;
  if (isNativeVar(*c.in, target)) {
    varSlot(c, target);
    Node* one = oneLiteral(c, e->line);
    if (!tryNativeIntFast(c, e, target, up ? aoAdd : aoSub, one,
                          e->kind() == nkPostIncr || e->kind() == nkPostDecr, want))
      evalNodeWhole(c, e, want);
    return;
  }
  int64_t slot = varSlot(c, target);
  if (e->kind() == nkPostIncr || e->kind() == nkPostDecr) {
    VmInstr i = instr(opPostVar, slot);
    i.asgnOp = up ? aoAdd : aoSub;
    i.voidCtx = !want;
    i.redirTarget = addConst(c, e);
    emit(c, i);
    if (want) push(c);
    return;
  }
  oneLiteral(c, e->line);
  emit(c, instr(opConst, int64_t(c.chunk->consts.size()) - 1));
  push(c);
  VmInstr i = instr(opCompoundVar, slot);
  i.asgnOp = up ? aoAdd : aoSub;
  i.voidCtx = !want;
  i.redirTarget = addConst(c, e);
  emit(c, i);
  if (!want) pop(c);
}

// A call of the function being compiled, by position only.
bool isSelfCall(const ChunkCompiler& c, const Node* e) {
  if (!c.fnChunk || e->kind() != nkCall || e->callIsBuiltin() || e->callIsIntTarget()) return false;
  const Node* fn = c.chunk->fnNode.get();
  if (!fn || e->callName() != fn->fnName() || !e->nsPath().empty() || !e->callTypeArgs().empty())
    return false;
  if (Node* t = e->callTarget(); t && t != fn) return false;
  for (const std::string& nm : e->callArgNames())
    if (!nm.empty()) return false;
  return e->callArgs().size() <= fn->fnParams().size();
}

// Whether the self call's arguments may be evaluated by the chunk and bound
// by value: every parameter binds plainly and no argument is a bare
// variable (which may pass an array or share an unset cell).
bool selfArgsCompile(const ChunkCompiler& c, const Node* call) {
  if (!c.plainParams || call->callArgs().size() > size_t(kMaxSelfArgs)) return false;
  for (const NodeRef& a : call->callArgs())
    if (!a || a->kind() == nkVar) return false;
  return true;
}

void compileSelfCall(ChunkCompiler& c, Node* e, bool wantNum) {
  VmInstr i = instr(opCallSelf, int64_t(e->callArgs().size()));
  i.redirTarget = addConst(c, e);
  i.aux = kSelfArgsUnbound;
  if (selfArgsCompile(c, e)) {
    // Arithmetic arguments go on the number stack (as the binder stores
    // them, plain numbers); aux marks which.
    int32_t mask = 0;
    int64_t k = 0;
    for (const NodeRef& a : e->callArgs()) {
      if (isArithNode(a.get()) && isNumExpr(*c.in, a.get())) {
        compileNum(c, a.get());
        mask |= int32_t(1) << k;
      } else {
        compileExpr(c, a.get(), true);
      }
      ++k;
    }
    i.aux = mask | (wantNum ? kSelfResultNum : 0);
    for (int64_t j = 0; j < k; ++j) {
      if (mask & (int32_t(1) << j))
        --c.numDepth;
      else
        pop(c);
    }
  }
  emit(c, i);
  if (wantNum)
    pushNum(c);
  else
    push(c);
}

void compileExpr(ChunkCompiler& c, Node* e, bool want) {
  if (!c.ok) return;
  if (isSelfCall(c, e)) {
    compileSelfCall(c, e, false);
    if (!want) {
      emit(c, instr(opPop));
      pop(c);
    }
    return;
  }
  switch (e->kind()) {
    case nkNumber:
    case nkString:
      if (want) {
        emit(c, instr(opConst, addConst(c, e)));
        push(c);
      }
      return;
    case nkVar:
      // A native integer reads as the tree walker reads it.
      if (!isChunkVar(*c.in, e) || isNativeVar(*c.in, e)) break;
      if (want) {
        VmInstr i = instr(opLoadVar, varSlot(c, e));
        i.redirTarget = addConst(c, e);
        emit(c, i);
        push(c);
      }
      return;
    case nkAssign:
      compileAssign(c, e, want);
      return;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      compileIncr(c, e, want);
      return;
    case nkBinary:
      if (isArith(e->binOp())) {
        compileExpr(c, e->binL().get(), true);
        compileExpr(c, e->binR().get(), true);
        VmInstr i = instr(opBinaryNum);
        i.binOp = e->binOp();
        emit(c, i);
        pop(c);
        if (!want) {
          emit(c, instr(opPop));
          pop(c);
        }
        return;
      }
      if (isCompare(e->binOp()) && isPureExpr(*c.in, e->binL().get()) &&
          isPureExpr(*c.in, e->binR().get())) {
        compileExpr(c, e->binL().get(), true);
        compileExpr(c, e->binR().get(), true);
        VmInstr i = instr(opCompare);
        i.cmpOp = e->binOp();
        i.redirTarget = addConst(c, e);
        emit(c, i);
        pop(c);
        if (!want) {
          emit(c, instr(opPop));
          pop(c);
        }
        return;
      }
      break;
    case nkUnary:
      if (e->unOp() == uoNot) break;
      compileExpr(c, e->unOperand().get(), true);
      emit(c, instr(e->unOp() == uoNeg ? opNeg : opPos));
      if (!want) {
        emit(c, instr(opPop));
        pop(c);
      }
      return;
    case nkTernary: {
      // Both branches leave what the context wants: one value, or nothing
      // when the ternary is a statement.
      std::vector<int64_t> f;
      compileCond(c, e->ternCond().get(), f);
      compileExpr(c, e->ternThen().get(), want);
      int64_t toEnd = emit(c, instr(opJump));
      if (want) pop(c);
      patchAll(c, f, here(c));
      compileExpr(c, e->ternElse().get(), want);
      patchTarget(c, toEnd, here(c));
      return;
    }
    default:
      break;
  }
  evalNodeWhole(c, e, want);
}

// Whether a statement handed back whole holds a break or continue that
// belongs to a loop outside it.
bool hasOuterLoopControl(const Node* s) {
  bool found = false;
  walkPreOrder(s, [&](const Node* n) {
    if (found) return false;
    switch (n->kind()) {
      case nkBreak:
      case nkContinue:
        found = true;
        return false;
      case nkWhile:
      case nkDoWhile:
      case nkForC:
      case nkForIn:
      case nkFunctionDef:
      case nkLambda:
        return n == s;
      default:
        return true;
    }
  });
  return found;
}

// Whether some node under s, outside the functions and lambdas it holds,
// answers yes to p.
template <class P>
bool anyOutsideFunctions(const Node* s, P p) {
  bool found = false;
  walkPreOrder(s, [&](const Node* n) {
    if (found) return false;
    if (p(n)) {
      found = true;
      return false;
    }
    return n->kind() != nkFunctionDef && n->kind() != nkLambda;
  });
  return found;
}

bool hasReturn(const Node* s) {
  return anyOutsideFunctions(s, [](const Node* n) { return n->kind() == nkReturn; });
}

void compileStmt(ChunkCompiler& c, Node* s);

// Whether compileExpr lowers the expression itself rather than handing the
// whole node back.
bool lowersAtTop(Interp& in, const Node* e) {
  switch (e->kind()) {
    case nkNumber:
    case nkString:
    case nkTernary:
      return true;
    case nkVar:
      return isChunkVar(in, e);
    case nkAssign: {
      const Node* t = e->asgnTarget().get();
      const Node* v = e->asgnValue().get();
      return isChunkVar(in, t) && !e->asgnIsIntTarget() && !e->asgnDeclType() &&
             !e->asgnFinalDecl() && v &&
             !(e->asgnOp() == aoAssign && (isSelfConcatAssign(t, v) || isSelfPrependAssign(t, v)));
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return isChunkVar(in, e->incrTarget().get()) && !e->incrIsIntTarget();
    case nkBinary:
      return isArith(e->binOp()) || (isCompare(e->binOp()) && isPureExpr(in, e->binL().get()) &&
                                     isPureExpr(in, e->binR().get()));
    case nkUnary:
      return e->unOp() != uoNot;
    default:
      return false;
  }
}

bool hasTailCallStmt(const Node* s) {
  return anyOutsideFunctions(s, [](const Node* n) { return bool(n->isTailCall); });
}

void compileLoopBody(ChunkCompiler& c, Node* body) {
  if (body) compileStmt(c, body);
}

// while (cond) body, from the condition test.
void compileWhile(ChunkCompiler& c, Node* cond, Node* body) {
  int64_t top = here(c);
  std::vector<int64_t> f;
  if (cond) compileCond(c, cond, f);
  c.loops.emplace_back();
  compileLoopBody(c, body);
  LoopPatches lp = std::move(c.loops.back());
  c.loops.pop_back();
  emit(c, instr(opJump, top));
  int64_t end = here(c);
  patchAll(c, f, end);
  patchAll(c, lp.breaks, end);
  patchAll(c, lp.continues, top);
}

// for (; cond; post) body, from the condition test.
void compileForLoop(ChunkCompiler& c, Node* cond, Node* post, Node* body) {
  int64_t top = here(c);
  std::vector<int64_t> f;
  if (cond) compileCond(c, cond, f);
  c.loops.emplace_back();
  compileLoopBody(c, body);
  LoopPatches lp = std::move(c.loops.back());
  c.loops.pop_back();
  int64_t step = here(c);
  if (post) compileStmt(c, post);
  emit(c, instr(opJump, top));
  int64_t end = here(c);
  patchAll(c, f, end);
  patchAll(c, lp.breaks, end);
  patchAll(c, lp.continues, step);
}

// do body while (cond), from the body.
void compileDoWhile(ChunkCompiler& c, Node* cond, Node* body) {
  int64_t top = here(c);
  c.loops.emplace_back();
  compileLoopBody(c, body);
  LoopPatches lp = std::move(c.loops.back());
  c.loops.pop_back();
  int64_t test = here(c);
  std::vector<int64_t> f;
  compileCond(c, cond, f);
  emit(c, instr(opJump, top));
  int64_t end = here(c);
  patchAll(c, f, end);
  patchAll(c, lp.breaks, end);
  patchAll(c, lp.continues, test);
}

void handBack(ChunkCompiler& c, Node* s) {
  if (hasOuterLoopControl(s)) {
    c.ok = false;
    return;
  }
  if (((!c.loopChunk || c.fnChunk) && hasReturn(s)) || (c.fnChunk && hasTailCallStmt(s))) {
    c.ok = false;
    return;
  }
  VmInstr i = instr(opEvalNode, addConst(c, s));
  i.voidCtx = true;
  i.aux = 1;  // a statement: the runner executes it and takes its flow
  emit(c, i);
}

// A function chunk's `return v`. A ternary returns from each branch, and
// arithmetic returns its number on the number stack, so a numeric result
// travels to a numeric caller without becoming a value.
void compileReturnValue(ChunkCompiler& c, Node* v) {
  if (!c.ok) return;
  if (v->kind() == nkTernary) {
    std::vector<int64_t> f;
    compileCond(c, v->ternCond().get(), f);
    compileReturnValue(c, v->ternThen().get());
    patchAll(c, f, here(c));
    compileReturnValue(c, v->ternElse().get());
    return;
  }
  if (isArithNode(v) && isNumExprWithCalls(c, v, false)) {
    compileNum(c, v);
    VmInstr i = instr(opReturn, 1);
    i.aux = 1;
    emit(c, i);
    --c.numDepth;
    return;
  }
  compileExpr(c, v, true);
  emit(c, instr(opReturn, 1));
  pop(c);
}

void compileStmt(ChunkCompiler& c, Node* s) {
  if (!c.ok || !s) return;
  switch (s->kind()) {
    case nkExprStmt:
      if (!s->esExpr()) return;
      // An expression the chunk would hand back anyway goes back as its
      // statement, so the tree walker's statement fast paths apply. A tail
      // call in a function chunk is evaluated instead: a staged tail call
      // cannot leave a chunk.
      if (!lowersAtTop(*c.in, s->esExpr().get()) && !(c.fnChunk && s->isTailCall)) break;
      compileExpr(c, s->esExpr().get(), false);
      return;
    case nkBlock:
      if (s->blkHasLet() || s->blkArena()) break;
      for (const NodeRef& st : s->blkStmts()) compileStmt(c, st.get());
      return;
    case nkIf: {
      std::vector<int64_t> f;
      compileCond(c, s->ifCond().get(), f);
      compileStmt(c, s->ifThen().get());
      if (s->ifElse()) {
        int64_t toEnd = emit(c, instr(opJump));
        patchAll(c, f, here(c));
        compileStmt(c, s->ifElse().get());
        patchTarget(c, toEnd, here(c));
      } else {
        patchAll(c, f, here(c));
      }
      return;
    }
    case nkWhile:
      compileWhile(c, s->whCond().get(), s->whBody().get());
      return;
    case nkDoWhile:
      compileDoWhile(c, s->dwCond().get(), s->dwBody().get());
      return;
    case nkForC:
      if (s->fcHasLet()) break;
      if (s->fcInit()) compileStmt(c, s->fcInit().get());
      compileForLoop(c, s->fcCond().get(), s->fcPost().get(), s->fcBody().get());
      return;
    case nkBreak:
    case nkContinue:
      if (c.loops.empty()) {
        c.ok = false;
        return;
      }
      (s->kind() == nkBreak ? c.loops.back().breaks : c.loops.back().continues)
          .push_back(emit(c, instr(opJump)));
      return;
    case nkNext:
      emit(c, instr(opNext));
      return;
    case nkNextfile:
      emit(c, instr(opNextfile));
      return;
    case nkExit:
      emit(c, instr(opExit, addConst(c, s)));
      return;
    case nkReturn:
      if (c.fnChunk) {
        if (Node* v = s->retVal().get()) {
          compileReturnValue(c, v);
        } else {
          emit(c, instr(opReturn, 0));
        }
        return;
      }
      if (!c.loopChunk) {
        c.ok = false;
        return;
      }
      emit(c, instr(opLoopReturn, addConst(c, s)));
      return;
    default:
      // A bare expression in statement position (a loop's step or body).
      if (s->kind() >= nkNumber) {
        compileExpr(c, s, false);
        return;
      }
      break;
  }
  handBack(c, s);
}

VmChunkRef finish(ChunkCompiler& c) {
  if (!c.ok || c.depth != 0 || c.numDepth != 0) return VmChunkRef();
  emit(c, instr(opHalt));
  finishChunk(*c.chunk);
  return c.chunk;
}

}  // namespace

VmChunkRef compileLoopChunk(Interp& in, Node* loop) {
  ChunkCompiler c;
  c.in = &in;
  c.chunk = newChunk();
  c.loopChunk = true;
  switch (loop->kind()) {
    case nkWhile:
      compileWhile(c, loop->whCond().get(), loop->whBody().get());
      break;
    case nkDoWhile:
      compileDoWhile(c, loop->dwCond().get(), loop->dwBody().get());
      break;
    case nkForC:
      // The interpreter ran the initialiser before it offered the loop.
      if (loop->fcHasLet()) return VmChunkRef();
      compileForLoop(c, loop->fcCond().get(), loop->fcPost().get(), loop->fcBody().get());
      break;
    default:
      return VmChunkRef();
  }
  c.chunk->loopReturns = hasReturn(loop);
  return finish(c);
}

VmChunkRef compileFunctionChunk(Interp& in, Node* fn) {
  ChunkCompiler c;
  c.in = &in;
  c.chunk = newChunk();
  c.fnChunk = true;
  c.chunk->fnNode = NodeRef(fn);
  Node* body = fn->fnBody().get();
  if (!body || fn->fnCapabilityScoped()) return VmChunkRef();
  // Moded parameters (inout, alias, copy, borrow) stay with the tree walker.
  for (ParamMode m : fn->fnParamModes())
    if (m != pmDefault) return VmChunkRef();
  // The parameters hold the first slots, bound from the call's pool row.
  for (const std::string& p : fn->fnParams()) {
    if (c.varIndex.try_emplace(p, int64_t(c.chunk->varNames.size())).second) {
      c.chunk->varNames.push_back(p);
      c.chunk->varNodes.push_back(nullptr);
      c.chunk->varNative.push_back(0);
    }
  }
  c.chunk->paramSlots = int64_t(c.chunk->varNames.size());
  // Slot k is the parameter at position k: a name given twice breaks that.
  if (c.chunk->paramSlots != int64_t(fn->fnParams().size())) return VmChunkRef();
  c.plainParams = bindsPlainly(in, fn);
  compileStmt(c, body);
  // A body that uses arrays by name stays with the tree walker.
  if (!c.ok || c.depth != 0 || c.numDepth != 0 || !c.chunk->arrNames.empty()) return VmChunkRef();
  emit(c, instr(opReturn, 0));
  for (const auto& p : fn->fnParams()) c.chunk->selfParams.push_back(p);
  c.chunk->fnNode = NodeRef(fn);
  finishChunk(*c.chunk);
  return c.chunk;
}

VmChunkRef compileActionChunk(Interp& in, Node* action) {
  ChunkCompiler c;
  c.in = &in;
  c.chunk = newChunk();
  if (!action) return VmChunkRef();
  compileStmt(c, action);
  // An action whose statements all go back whole would only add a layer.
  bool lowered = false;
  for (const VmInstr& i : c.chunk->code)
    if (i.op != opEvalNode) lowered = true;
  if (!lowered) return VmChunkRef();
  return finish(c);
}

}  // namespace ombrix
