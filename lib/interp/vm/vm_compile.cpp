// Lowers loops and rule actions to chunks. Plain variables, literals,
// arithmetic, comparisons, assignments, increments, conditions and the
// control statements are lowered; other expressions and statements go into
// the chunk whole and are handed to the tree walker, so their meaning can
// never drift from it.
#include "interp/vm/vm_compile.hpp"

#include <cmath>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/let_scopes.hpp"
#include "interp/exec/user_calls.hpp"
#include "interp/exec/vm_services.hpp"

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

// A comparison of binary node e (its operands already on a stack): the
// operator, and the node for the tree walker when the runner hands back.
int64_t emitCompare(ChunkCompiler& c, VmOp op, Node* e) {
  VmInstr i = instr(op);
  i.cmpOp = e->binOp();
  i.redirTarget = addConst(c, e);
  return emit(c, i);
}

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

// The function whose frame the chunk runs in, or nil at top level.
const Node* chunkFunction(const ChunkCompiler& c) {
  if (c.fnChunk) return c.chunk->fnNode.get();
  return c.in->frames.empty() ? nullptr : c.in->frames.back().fn;
}

// A variable the interpreter holds as a native float here (a global, or a
// parameter of the chunk's function with a float binding): reads see its
// double, and the chunk stores only numbers into it, computed as the tree
// walker's float stores compute them; every other store goes back whole.
bool isFloatVar(const ChunkCompiler& c, const Node* n) {
  const Interp& in = *c.in;
  if (in.nativeFloatGlobals.empty() && in.nativeFloatBindings.empty()) return false;
  const std::string& name = n->varName();
  if (const Node* fn = chunkFunction(c)) {
    for (const std::string& p : fn->fnParams())
      if (p == name) return in.nativeFloatBindings.contains(fnVarKey(fn->fnName(), name));
  }
  return in.nativeFloatGlobals.contains(name) ||
         in.nativeFloatBindings.contains(fnVarKey("", name));
}

int64_t varSlot(ChunkCompiler& c, Node* var) {
  auto [it, fresh] = c.varIndex.try_emplace(var->varName(), int64_t(c.chunk->varNames.size()));
  if (c.fnChunk) c.scalarNames.insert(var->varName());
  if (fresh) {
    c.chunk->varNames.push_back(var->varName());
    c.chunk->varNodes.push_back(var);
    const bool native = isNativeVar(*c.in, var);
    c.chunk->varNative.push_back(native               ? kSlotNativeInt
                                 : isFloatVar(c, var) ? kSlotNativeFloat
                                                      : kSlotPlain);
    if (native) c.chunk->nativeHandled.push_back(var->varName());
  }
  return it->second;
}

bool isArith(BinOp op) { return op <= boPow; }
bool isCompare(BinOp op) { return op >= boLt && op <= boNe; }

// Any node may be asked (length's argument is one): only a variable is NF.
bool isNFRead(const Node* e) {
  return e->kind() == nkVar && e->varIsBuiltinScalar() && e->varName() == "NF" &&
         !e->varIsIntParam();
}

// Evaluating it twice is the same as once: a comparison over these may be
// handed back whole after its operands were read.
bool isPureExpr(Interp& in, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
    case nkString:
      return true;
    case nkVar:
      // Reading NF completes a pending split, which nothing can observe.
      return isChunkVar(in, e) || isNFRead(e);
    case nkBinary:
      return (isArith(e->binOp()) || isCompare(e->binOp())) && isPureExpr(in, e->binL().get()) &&
             isPureExpr(in, e->binR().get());
    case nkUnary:
      return e->unOp() != uoNot && isPureExpr(in, e->unOperand().get());
    default:
      return false;
  }
}

// Arithmetic over literals and the variables varOk takes.
template <class VarOk>
bool isArithTree(const Node* e, const VarOk& varOk) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return varOk(e);
    case nkBinary:
      return isArith(e->binOp()) && isArithTree(e->binL().get(), varOk) &&
             isArithTree(e->binR().get(), varOk);
    case nkUnary:
      return e->unOp() != uoNot && isArithTree(e->unOperand().get(), varOk);
    default:
      return false;
  }
}

// An expression whose value the tree walker computes as a number from
// numbers: arithmetic over literals and plain variables. An inferred integer
// follows AWK arithmetic: the tree walker reads it as its double in
// expressions, as the runner's number loads do.
bool isNumExpr(Interp& in, const Node* e) {
  return isArithTree(e, [&](const Node* v) {
    return isChunkVar(in, v) && (!isNativeVar(in, v) || isInferredIntGlobal(in, v->varName()));
  });
}

// An expression the tree walker reads as a number (evalNum): arithmetic
// over literals and variables, native integers read as their double, so
// integer-typed arithmetic is computed in floating point as it is there.
bool isNumberRead(Interp& in, const Node* e) {
  return isArithTree(e, [&](const Node* v) { return isChunkVar(in, v); });
}

// A field whose number the chunk reads in place (opLoadField as a number):
// $k with a literal k, or with an index that is itself a number read.
bool isFieldNumLeaf(Interp& in, const Node* e) {
  const Node* x = e->fldExpr().get();
  return x && (x->kind() == nkNumber || isNumberRead(in, x));
}

// A number read (evalNum) that holds such fields: arithmetic over literals,
// variables and fields, read left to right as the tree walker reads it. A
// field's number is toNum of its value, the strnum rules unchanged.
bool isFieldNumberRead(Interp& in, const Node* e, bool& field) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return isChunkVar(in, e);
    case nkField:
      field = true;
      return isFieldNumLeaf(in, e);
    case nkBinary:
      return isArith(e->binOp()) && isFieldNumberRead(in, e->binL().get(), field) &&
             isFieldNumberRead(in, e->binR().get(), field);
    case nkUnary:
      return e->unOp() != uoNot && isFieldNumberRead(in, e->unOperand().get(), field);
    default:
      return false;
  }
}
bool isFieldNumberRead(Interp& in, const Node* e) {
  bool field = false;
  return isFieldNumberRead(in, e, field) && field;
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
      if (e->varIsIntParam()) {
        // Reached only from a number read (isIntParamNumberRead).
        emit(c, instr(opLoadIntParamNum, e->varIntSlot().load()));
        pushNum(c);
        return;
      }
      VmInstr i = instr(opLoadVarNum, varSlot(c, e));
      i.aux = forCompare ? 1 : 0;
      emit(c, i);
    }
      pushNum(c);
      return;
    case nkBinary: {
      Node* l = e->binL().get();
      Node* r = e->binR().get();
      if (!forCompare && l->kind() == nkVar && !l->varIsIntParam() && r->kind() == nkNumber) {
        // x op K in one instruction: the variable's number and the literal.
        VmInstr i = instr(opBinaryNumFast, varSlot(c, l));
        i.binOp = e->binOp();
        i.aux = 1;
        i.redirTarget = addConst(c, r);
        emit(c, i);
        pushNum(c);
        return;
      }
      compileNum(c, l, forCompare);
      compileNum(c, r, forCompare);
      VmInstr i = instr(opBinaryNumFast);
      i.binOp = e->binOp();
      emit(c, i);
      --c.numDepth;
      return;
    }
    case nkField: {
      // Reached only from a field number read (isFieldNumberRead): the
      // field's number straight onto the number stack.
      Node* x = e->fldExpr().get();
      VmInstr i = instr(opLoadField);
      if (x->kind() == nkNumber) {
        i.target = fieldNumberOf(x->numVal());
        i.aux = kFieldNumAt;
        emit(c, i);
        pushNum(c);
      } else {
        compileNum(c, x, forCompare);
        i.aux = kFieldNumOfTop;
        emit(c, i);
      }
      return;
    }
    default:  // unary plus or minus
      compileNum(c, e->unOperand().get(), forCompare);
      if (e->unOp() == uoNeg) emit(c, instr(opNegNum));
      return;
  }
}

void compileExpr(ChunkCompiler& c, Node* e, bool want);
void compileNumOperand(ChunkCompiler& c, Node* e);

void evalNodeWhole(ChunkCompiler& c, Node* e, bool want) {
  VmInstr i = instr(opEvalNode, addConst(c, e));
  i.voidCtx = !want;
  emit(c, i);
  if (want) push(c);
}

// ---- integers the tree walker computes in int64 -------------------------
//
// An integer parameter of the running function and a native 64-bit global
// read as int64; so do literals written as integers. +, - and * over them,
// with at least one variable below, are the tree walker's checked integer
// arithmetic. The chunk computes them on the number stack (as int64 bit
// patterns). Where a global's cell turns out not to hold an integer, or an
// operation overflows, the consumer of the value hands its whole node to
// the tree walker, which raises or converts exactly as it always does.

// Only widths the tree walker never narrows.
bool isPlainIntType(std::string_view t) { return t.empty() || t == "i64" || t == "int"; }

bool plainIntParamSlot(const ChunkCompiler& c, int64_t slot) {
  if (!c.intFn) return false;
  const BoolList& marks = c.intFn->fnIntParams();
  if (slot < 0 || size_t(slot) >= marks.size() || !marks[size_t(slot)]) return false;
  const TypeList& types = c.intFn->fnParamTypes();
  if (slot < 0 || size_t(slot) >= c.intFn->fnParams().size()) return false;
  if (size_t(slot) < types.size() && types[size_t(slot)])
    return types[size_t(slot)]->params.empty() && isPlainIntType(types[size_t(slot)]->name);
  return true;
}

bool isIntParamLeaf(const ChunkCompiler& c, const Node* e) {
  return e && e->kind() == nkVar && e->varIsIntParam() &&
         plainIntParamSlot(c, e->varIntSlot().load());
}

// A native integer stored as int64 by the native forms.
bool isNativeIntTarget(const ChunkCompiler& c, const Node* e) {
  if (!isChunkVar(*c.in, e) || !isNativeVar(*c.in, e)) return false;
  const std::string* t = c.in->nativeIntTypes.find(e->varName());
  return !t || isPlainIntType(*t);
}

// A native integer read as int64 in integer expressions; an inferred one is
// read as a number there instead (isNumExpr).
bool isNativeIntLeaf(const ChunkCompiler& c, const Node* e) {
  return isNativeIntTarget(c, e) && !isInferredIntGlobal(*c.in, e->varName());
}

bool isIntLiteralLeaf(const Node* e) {
  int64_t v;
  return e && parseIntLiteral(e, v);
}

// hasVar: a variable is read below e (a binary of two literals is not an
// integer operation outside dorrik).
bool isIntTree(const ChunkCompiler& c, const Node* e, bool& hasVar) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return isIntLiteralLeaf(e);
    case nkVar:
      if (!isIntParamLeaf(c, e) && !isNativeIntLeaf(c, e)) return false;
      hasVar = true;
      return true;
    case nkBinary: {
      if (e->binOp() != boAdd && e->binOp() != boSub && e->binOp() != boMul && e->binOp() != boMod)
        return false;
      bool lv = false, rv = false;
      if (!isIntTree(c, e->binL().get(), lv) || !isIntTree(c, e->binR().get(), rv)) return false;
      if (!lv && !rv) return false;
      hasVar = true;
      return true;
    }
    default:
      return false;
  }
}

// An integer expression over at least one integer variable.
bool isIntVarExpr(const ChunkCompiler& c, const Node* e) {
  bool v = false;
  return isIntTree(c, e, v) && v;
}

// deferOverflow: an overflow marks the value for the consumer to hand back
// (the tree walker then raises it in its own order); otherwise it raises
// here, as the tree walker's binder does for an argument.
// An integer literal whose double is exact (below 2^53).
bool isExactIntLiteral(const Node* e) {
  int64_t v;
  return e && parseIntLiteral(e, v) && v < (int64_t(1) << 53) && v > -(int64_t(1) << 53);
}

void compileIntNum(ChunkCompiler& c, Node* e, bool deferOverflow) {
  switch (e->kind()) {
    case nkNumber: {
      int64_t v = 0;
      parseIntLiteral(e, v);
      VmInstr i = instr(opConstInt, v);
      i.aux = 1;
      emit(c, i);
      pushNum(c);
      return;
    }
    case nkVar: {
      VmInstr i;
      if (isIntParamLeaf(c, e)) {
        i = instr(opLoadIntParamI, e->varIntSlot().load());
        i.aux = 1;
      } else {
        i = instr(opLoadVarNum, varSlot(c, e));
        i.aux = 2;
      }
      emit(c, i);
      pushNum(c);
      return;
    }
    default: {
      Node* l = e->binL().get();
      Node* r = e->binR().get();
      VmInstr i = instr(opIntArith, addConst(c, e));
      i.binOp = e->binOp();
      i.aux = deferOverflow ? 1 : 2;
      if (l->kind() == nkVar && isExactIntLiteral(r)) {
        // v op K in one instruction: the variable (aux 4: a native
        // global's slot, 8: an integer parameter's) in redirTarget, the
        // literal the constant after the node.
        const bool param = isIntParamLeaf(c, l);
        i.redirTarget = param ? l->varIntSlot().load() : varSlot(c, l);
        i.aux |= param ? 8 : 4;
        addConst(c, r);
        emit(c, i);
        pushNum(c);
        return;
      }
      compileIntNum(c, l, deferOverflow);
      compileIntNum(c, r, deferOverflow);
      emit(c, i);
      --c.numDepth;
      return;
    }
  }
}

// Emits an instruction that takes the int64 on top of the number stack:
// node e runs on the tree walker whenever its fast form does not apply, and
// the result is pushed when the caller wants it.
void emitIntConsumer(ChunkCompiler& c, VmInstr i, Node* e, bool want) {
  i.aux = 1;
  i.redirTarget = addConst(c, e);
  i.voidCtx = !want;
  emit(c, i);
  --c.numDepth;
  if (want) push(c);
}

// An integer expression in value context: the tree walker's integer value.
void compileIntValue(ChunkCompiler& c, Node* e, bool want) {
  compileIntNum(c, e, true);
  emitIntConsumer(c, instr(opClampInt), e, want);
}

// A comparison the tree walker makes in int64: integer operands, not two
// literals.
bool isIntCompare(const ChunkCompiler& c, const Node* e) {
  if (e->kind() != nkBinary || !isCompare(e->binOp())) return false;
  bool lv = false, rv = false;
  return isIntTree(c, e->binL().get(), lv) && isIntTree(c, e->binR().get(), rv) && (lv || rv);
}

void compileIntCompare(ChunkCompiler& c, Node* e, std::vector<int64_t>& falseJumps) {
  Node* l = e->binL().get();
  if (l->kind() == nkVar && isNativeIntLeaf(c, l) && isExactIntLiteral(e->binR().get())) {
    // A native global against a literal in one instruction: the slot in
    // aux (mode 3), the literal the constant after the node.
    VmInstr i = instr(opJumpIfNumCmpFalsy);
    i.cmpOp = e->binOp();
    i.aux = int32_t(varSlot(c, l) << 3 | 3);
    i.redirTarget = addConst(c, e);
    addConst(c, e->binR().get());
    falseJumps.push_back(emit(c, i));
    return;
  }
  compileIntNum(c, e->binL().get(), true);
  compileIntNum(c, e->binR().get(), true);
  VmInstr i = instr(opJumpIfNumCmpFalsy);
  i.cmpOp = e->binOp();
  i.aux = 1;
  i.redirTarget = addConst(c, e);
  falseJumps.push_back(emit(c, i));
  c.numDepth -= 2;
}

// A user function whose result the tree walker takes as an integer: an
// expression holding its call is integer-typed there, so it goes back whole.
bool callYieldsIntHere(const Node* call) {
  if (call->callIsBuiltin()) return false;
  if (call->callIsIntTarget()) return true;
  const Node* fn = call->callTarget().load();
  return fn && fn->kind() == nkFunctionDef && isIntOrBoolType(fn->fnRetType().get());
}

// Whether the tree walker may give e an integer type (over-approximated:
// a false answer is certain).
bool mayCountAsInt(const ChunkCompiler& c, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return isIntLiteralLeaf(e);
    case nkString:
    case nkConcat:
    case nkField:
    case nkMatch:
    case nkIn:
    case nkAssign:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return false;
    case nkVar:
      return e->varIsIntParam() ||
             (isNativeVar(*c.in, e) && !isInferredIntGlobal(*c.in, e->varName())) ||
             !c.in->nativeIntLets.empty();
    case nkIndex:
      return false;  // a chunk's array slot never holds a typed collection
    case nkBinary: {
      const BinOp op = e->binOp();
      return (op == boAdd || op == boSub || op == boMul || op == boMod) &&
             mayCountAsInt(c, e->binL().get()) && mayCountAsInt(c, e->binR().get());
    }
    case nkUnary:
      return e->unOp() != uoNot && mayCountAsInt(c, e->unOperand().get());
    case nkTernary:
      return mayCountAsInt(c, e->ternThen().get()) && mayCountAsInt(c, e->ternElse().get());
    case nkCall:
      return callYieldsIntHere(e) || (e->callIsBuiltin() && e->callName() == "int");
    default:
      return true;
  }
}

// Integer typing applies at all: dorrik, native integers or integer
// parameters in play.
bool intTypingActive(const ChunkCompiler& c) {
  return c.in->dialect == dlDorrik || c.intFn || !c.in->nativeIntGlobals.empty() ||
         !c.in->nativeIntLets.empty();
}

// The value of integer-literal arithmetic when doubles compute it exactly:
// every literal and every step below 2^53, and no sign over a zero (the
// integer has no negative zero). False for anything else.
bool exactInDoubles(const Node* e, int64_t& v) {
  constexpr int64_t kLimit = int64_t(1) << 53;
  auto fits = [&](int64_t x) { return x > -kLimit && x < kLimit; };
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return parseIntLiteral(e, v) && fits(v) && double(v) == e->numVal();
    case nkUnary:
      if (e->unOp() == uoNot || !exactInDoubles(e->unOperand().get(), v)) return false;
      if (e->unOp() == uoNeg) {
        if (v == 0) return false;
        v = -v;
      }
      return true;
    case nkBinary: {
      int64_t l, r;
      if (!exactInDoubles(e->binL().get(), l) || !exactInDoubles(e->binR().get(), r)) return false;
      switch (e->binOp()) {
        case boAdd:
          v = l + r;
          break;
        case boSub:
          v = l - r;
          break;
        case boMul:
          if (__builtin_mul_overflow(l, r, &v)) return false;
          break;
        case boMod:
          if (r == 0) return false;
          v = l % r;
          break;
        default:
          return false;
      }
      return fits(v);
    }
    default:
      return false;
  }
}

// A sign over an integer expression is an integer in value context in every
// dialect (its exact digits, or the overflow error); the number stack gives
// the same only where doubles are exact.
bool isSignedIntNotExact(const ChunkCompiler& c, const Node* e) {
  if (e->kind() != nkUnary || e->unOp() == uoNot) return false;
  int64_t v;
  return isIntExpr(*c.in, const_cast<Node*>(e)) && !exactInDoubles(e, v);
}

// Arithmetic the tree walker may compute as integers in value context.
bool mayBeIntArith(const ChunkCompiler& c, const Node* e) {
  if (isSignedIntNotExact(c, e)) return true;
  if (!intTypingActive(c)) return false;
  if (e->kind() == nkUnary) return e->unOp() != uoNot && mayCountAsInt(c, e->unOperand().get());
  return e->kind() == nkBinary && mayCountAsInt(c, e);
}

// Whether a native integer global or an integer parameter is read under e.
bool mentionsIntVar(const ChunkCompiler& c, const Node* e) {
  bool found = false;
  walkPreOrder(e, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkVar && (n->varIsIntParam() || isNativeVar(*c.in, n))) found = true;
    return !found;
  });
  return found;
}

bool mentionsIntCall(const Node* e) {
  bool found = false;
  walkPreOrder(e, [&](const Node* n) {
    if (found) return false;
    if (n != e && n->kind() == nkCall && callYieldsIntHere(n)) found = true;
    return !found && (n == e || n->kind() != nkCall);
  });
  return found;
}

// A user call whose callee may compute its return as integer-typed
// arithmetic (its integer parameters, native integers): what it returns then
// depends on what the caller wants.
bool mayReturnIntArith(const ChunkCompiler& c, const Node* call) {
  if (call->callIsBuiltin()) return false;
  const Node* fn = call->callTarget().load();
  if (!fn || fn->kind() != nkFunctionDef) return true;
  // Inferred integer globals are numbers to the tree walker's arithmetic.
  return fn->fnHasIntParams() || !c.in->nativeIntLets.empty() ||
         (!c.in->inferredIntsOnly && !c.in->nativeIntGlobals.empty());
}

bool mentionsIntParam(const Node* e);
bool tryIntParamCond(ChunkCompiler& c, Node* e, std::vector<int64_t>& falseJumps);

// Jumps recorded in `falseJumps` are taken when the condition is false.
void compileCond(ChunkCompiler& c, Node* e, std::vector<int64_t>& falseJumps) {
  if (c.intParams && mentionsIntParam(e)) {
    if (e->kind() == nkBinary && e->binOp() == boAnd) {
      compileCond(c, e->binL().get(), falseJumps);
      compileCond(c, e->binR().get(), falseJumps);
      return;
    }
    if (tryIntParamCond(c, e, falseJumps)) return;
    if (isIntCompare(c, e)) {
      compileIntCompare(c, e, falseJumps);
    } else {
      emit(c, instr(opMatch, addConst(c, e)));
      push(c);
      falseJumps.push_back(emit(c, instr(opJumpIfFalsy)));
      pop(c);
    }
    return;
  }
  if (!c.in->nativeIntGlobals.empty() && isIntCompare(c, e)) {
    compileIntCompare(c, e, falseJumps);
    return;
  }
  // Numeric operands compare on the number stack; the runner checks that
  // every variable read held a plain number, else it asks the tree walker.
  if (e->kind() == nkBinary && isCompare(e->binOp()) && isNumExpr(*c.in, e->binL().get()) &&
      isNumExpr(*c.in, e->binR().get()) && !mayBeIntArith(c, e->binL().get()) &&
      !mayBeIntArith(c, e->binR().get())) {
    if (e->binL()->kind() == nkVar && e->binR()->kind() == nkNumber) {
      // x cmp K in one instruction: the variable's slot in aux, the literal
      // the constant after the comparison's node.
      const int64_t slot = varSlot(c, e->binL().get());
      falseJumps.push_back(emitCompare(c, opJumpIfNumCmpFalsy, e));
      addConst(c, e->binR().get());
      c.chunk->code.back().aux = int32_t(slot << 2 | 2);
      return;
    }
    compileNum(c, e->binL().get(), true);
    compileNum(c, e->binR().get(), true);
    falseJumps.push_back(emitCompare(c, opJumpIfNumCmpFalsy, e));
    c.numDepth -= 2;
    return;
  }
  if (e->kind() == nkBinary && isCompare(e->binOp()) && isPureExpr(*c.in, e->binL().get()) &&
      isPureExpr(*c.in, e->binR().get())) {
    compileExpr(c, e->binL().get(), true);
    compileExpr(c, e->binR().get(), true);
    falseJumps.push_back(emitCompare(c, opJumpIfCmpFalsy, e));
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

// Whether an integer parameter is read under e outside any call: the tree
// walker computes such expressions in int64 (with its overflow checks), so
// the chunk hands them back whole. A call is evaluated whole on the tree
// walker, arguments included, and its value is a plain AWK value.
bool mentionsIntParam(const Node* e) {
  bool found = false;
  walkPreOrder(e, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkVar && n->varIsIntParam()) found = true;
    return !found && (n == e || n->kind() != nkCall);
  });
  return found;
}

bool isIntParamVar(const Node* e) { return e && e->kind() == nkVar && e->varIsIntParam(); }

// An integer parameter compared with another or with an integral literal:
// compared as int64, as the tree walker compares them.
bool tryIntParamCond(ChunkCompiler& c, Node* e, std::vector<int64_t>& falseJumps) {
  if (e->kind() != nkBinary || !isCompare(e->binOp())) return false;
  Node* l = e->binL().get();
  Node* r = e->binR().get();
  BinOp op = e->binOp();
  if (!isIntParamVar(l)) {
    if (!isIntParamVar(r) || !isNativeIntLiteral(l)) return false;
    std::swap(l, r);
    op = mirroredComparison(op);
  }
  VmInstr i;
  if (isIntParamVar(r)) {
    i = instr(opJumpIfIntParamCmpFalsy);
    i.aux = int32_t(r->varIntSlot().load());
  } else if (isNativeIntLiteral(r)) {
    i = instr(opJumpIfIntParamConstCmpFalsy);
    i.aux = int32_t(addConst(c, r));
  } else {
    return false;
  }
  i.cmpOp = op;
  i.redirTarget = l->varIntSlot().load();
  falseJumps.push_back(emit(c, i));
  return true;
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
  if (const std::string* t = c.in->nativeIntTypes.find(target->varName()); t && !isPlainIntType(*t))
    return false;
  // K is the constant after the node (exact: integral, below 2^53).
  VmInstr i = instr(post ? opNativeIntPost : opNativeIntCompound, varSlot(c, target));
  i.asgnOp = op;
  // opNativeIntPost's aux is its step; opNativeIntCompound's 2 names K.
  i.aux = post ? (op == aoAdd ? 1 : -1) : 2;
  i.redirTarget = addConst(c, node);
  addConst(c, k);
  i.voidCtx = !want;
  emit(c, i);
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

// A read no integer rule types, which the tree walker's native store
// evaluates as a value and converts: NF, $0 and fields at a literal or at
// NF, plain variables and length of those. None has an effect or raises,
// so reading it before the store's own checks changes nothing.
bool isUntypedIntSource(ChunkCompiler& c, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkVar:
      return isNFRead(e) || (isChunkVar(*c.in, e) && !isNativeVar(*c.in, e) && !isFloatVar(c, e) &&
                             c.in->nativeIntLets.empty());
    case nkField: {
      const Node* x = e->fldExpr().get();
      return x && ((x->kind() == nkNumber && x->numVal() >= 0 && x->numVal() < 1e9 &&
                    x->numVal() == std::trunc(x->numVal())) ||
                   (x->kind() == nkVar && isNFRead(x)));
    }
    case nkCall: {
      if (!e->callIsBuiltin() || e->callName() != "length" || e->callArgs().size() > 1)
        return false;
      if (e->callArgs().empty()) return true;
      const Node* a = e->callArgs()[0].get();
      return a && (a->kind() == nkField || isNFRead(a)) && isUntypedIntSource(c, a);
    }
    default:
      return false;
  }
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
  op = e->asgnOp();
  if (op <= aoMul && isNativeIntTarget(c, target) &&
      (isIntVarExpr(c, value) || isIntLiteralLeaf(value)) &&
      envWithFallback("DORRIK_NATIVE_INT_FAST", "OMBRIX_NATIVE_INT_FAST", "") != "0") {
    // The value in int64, then the update; the recorded assignment runs on
    // the tree walker whenever the fast form does not apply.
    compileIntNum(c, value, true);
    VmInstr i = instr(opNativeIntCompound, varSlot(c, target));
    i.asgnOp = op;
    emitIntConsumer(c, i, e, want);
    return;
  }
  if (isNativeIntTarget(c, target) && isUntypedIntSource(c, value) &&
      envWithFallback("DORRIK_NATIVE_INT_FAST", "OMBRIX_NATIVE_INT_FAST", "") != "0") {
    // The value as the chunk reads it, then converted and stored as the
    // tree walker's native store does.
    compileExpr(c, value, true);
    VmInstr i = instr(opStoreNativeIntVal, varSlot(c, target));
    i.asgnOp = e->asgnOp();
    i.redirTarget = addConst(c, e);
    i.voidCtx = !want;
    emit(c, i);
    if (!want) pop(c);
    return;
  }
  evalNodeWhole(c, e, want);
}

void compileTargetAssign(ChunkCompiler& c, Node* e, bool want);
void compileElemIncr(ChunkCompiler& c, Node* e, bool want);
void compileAppendParts(ChunkCompiler& c, Node* value);
void withVoid(ChunkCompiler& c, VmInstr i, bool want, int64_t popped);

// x = x a b ...: the parts are appended to x's text in place.
bool isScalarSelfAppend(Interp& in, const Node* e) {
  const Node* t = e->asgnTarget().get();
  const Node* v = e->asgnValue().get();
  return e->asgnOp() == aoAssign && v && isChunkVar(in, t) && !e->asgnIsIntTarget() &&
         !e->asgnDeclType() && !e->asgnFinalDecl() && isSelfConcatAssign(t, v);
}

// t = "lit" ... t: the literals go in front of t's text in place.
bool isScalarSelfPrepend(Interp& in, const Node* e) {
  const Node* t = e->asgnTarget().get();
  const Node* v = e->asgnValue().get();
  return e->asgnOp() == aoAssign && v && isChunkVar(in, t) && !isNativeVar(in, t) &&
         !e->asgnIsIntTarget() && !e->asgnDeclType() && !e->asgnFinalDecl() &&
         isSelfPrependAssign(t, v);
}

// The prefix of t = "lit" ... t joined into one literal, the constant after
// the assignment's: the recorded node runs whole where the cell's text is
// not its own.
void compileSelfPrepend(ChunkCompiler& c, Node* e, bool want) {
  std::vector<const Node*> lits;
  const Node* l = e->asgnValue()->catL().get();
  for (; l->kind() == nkConcat; l = l->catL().get()) lits.push_back(l->catR().get());
  lits.push_back(l);
  std::string prefix;
  for (size_t i = lits.size(); i-- > 0;) prefix += lits[i]->strVal();
  VmInstr i = instr(opAppendVarStr, varSlot(c, e->asgnTarget().get()));
  i.aux = 1;
  i.redirTarget = addConst(c, e);
  NodeRef joined = newString(prefix, e->line, 0);
  c.chunk->consts.push_back(std::move(joined));
  withVoid(c, i, want, 0);
}

bool isChunkArrNode(ChunkCompiler& c, const Node* e);
int64_t arrSlot(ChunkCompiler& c, const std::string& name, int64_t line);

// n = a[m] and n = a[K]: an element at an integer parameter or at a literal
// from 0 to 2^31 - 1; 1 and 2 name the two forms, 0 any other value.
int intParamElemForm(ChunkCompiler& c, const Node* v) {
  if (!v || v->kind() != nkIndex || v->idxIndices().size() != 1 || !isChunkArrNode(c, v)) return 0;
  const Node* k = v->idxIndices()[0].get();
  if (isIntParamLeaf(c, k)) return 1;
  return k->kind() == nkNumber && k->numVal() >= 0 && k->numVal() <= 2147483647.0 &&
                 k->numVal() == std::trunc(k->numVal())
             ? 2
             : 0;
}

// n = v, n += v, n -= v, n *= v and ++/-- on an integer parameter with an
// integer value, and n = an element: done on the call's integer row, as the
// tree walker does.
bool isIntParamUpdate(ChunkCompiler& c, const Node* e) {
  if (e->kind() == nkAssign) {
    const Node* v = e->asgnValue().get();
    return e->asgnIsIntTarget() && !e->asgnDeclType() && !e->asgnFinalDecl() &&
           e->asgnOp() <= aoMul && isIntParamLeaf(c, e->asgnTarget().get()) &&
           e->asgnIntSlot().load() == e->asgnTarget()->varIntSlot().load() &&
           (isIntVarExpr(c, v) || isIntLiteralLeaf(v) ||
            (e->asgnOp() == aoAssign && intParamElemForm(c, v) != 0));
  }
  if (e->kind() == nkPreIncr || e->kind() == nkPreDecr || e->kind() == nkPostIncr ||
      e->kind() == nkPostDecr)
    return e->incrIsIntTarget() && isIntParamLeaf(c, e->incrTarget().get()) &&
           e->incrIntSlot().load() == e->incrTarget()->varIntSlot().load();
  return false;
}

void compileIntParamUpdate(ChunkCompiler& c, Node* e, bool want) {
  VmInstr i;
  if (e->kind() == nkAssign && e->asgnOp() == aoAssign &&
      intParamElemForm(c, e->asgnValue().get()) != 0) {
    Node* v = e->asgnValue().get();
    const Node* k = v->idxIndices()[0].get();
    const bool param = intParamElemForm(c, v) == 1;
    i = instr(param ? opAssignIntParamArr : opAssignIntParamArrK, addConst(c, e));
    i.redirTarget = arrSlot(c, v->idxArr(), v->line);
    i.aux = param ? int32_t(k->varIntSlot().load()) : int32_t(k->numVal());
  } else if (e->kind() == nkAssign) {
    compileIntNum(c, e->asgnValue().get(), true);
    i = instr(opAssignIntParam, addConst(c, e));
    i.asgnOp = e->asgnOp();
    i.aux = int32_t(e->asgnIntSlot().load());
    --c.numDepth;
  } else {
    i = instr(opIncrIntParam, addConst(c, e));
    i.aux = int32_t(e->incrIntSlot().load());
  }
  i.voidCtx = !want;
  emit(c, i);
  if (want) push(c);
}

bool isSelfCall(const ChunkCompiler& c, const Node* e);
bool selfArgsCompile(const ChunkCompiler& c, const Node* call);

// Constructs over integer parameters the chunk computes as the tree walker
// does: their updates, self calls binding integer arguments, and a plain
// variable assigned an integer expression (or updated by one).
bool isChunkArrNode(ChunkCompiler& c, const Node* e);
bool isSubstrKey(const NodeList& subs);

// A value whose integer-parameter reads the chunk makes as the tree walker
// makes them: none at all, an integer expression, or elements and
// concatenations of such values (the tree walker reads an integer there as
// its value, as opLoadIntParam does).
bool intValueLowered(ChunkCompiler& c, const Node* x) {
  if (!x) return false;
  if (!mentionsIntParam(x) || isIntParamLeaf(c, x) || isIntVarExpr(c, x)) return true;
  switch (x->kind()) {
    case nkIndex:
      if (!isChunkArrNode(c, x)) return false;
      for (const NodeRef& k : x->idxIndices())
        if (!intValueLowered(c, k.get())) return false;
      return true;
    case nkConcat:
      return intValueLowered(c, x->catL().get()) && intValueLowered(c, x->catR().get());
    default:
      return false;
  }
}

// The right side of a compound assignment, which the tree walker reads as a
// number: arithmetic over literals, plain variables and integer parameters
// is computed in floating point there, each parameter read as its double
// (opLoadIntParamNum), so the chunk computes it on the number stack.
bool isIntParamNumberRead(ChunkCompiler& c, const Node* v) {
  return c.intFn && isArithTree(v, [&](const Node* x) {
           return isIntParamLeaf(c, x) ||
                  (isChunkVar(*c.in, x) && !isNativeVar(*c.in, x) && !isFloatVar(c, x));
         });
}

// The right side of a store to a native float, which the tree walker reads
// as a number (evalNum) in every form: arithmetic over literals, variables
// and integer parameters, each parameter read as its double, computed in
// floating point.
bool isFloatIntParamRead(ChunkCompiler& c, const Node* v) {
  return c.intFn && mentionsIntParam(v) && isArithTree(v, [&](const Node* x) {
           return isIntParamLeaf(c, x) || isChunkVar(*c.in, x);
         });
}

bool intParamsLowered(ChunkCompiler& c, const Node* e) {
  if (!c.intFn) return false;
  if (isIntParamUpdate(c, e)) return true;
  switch (e->kind()) {
    case nkCall:
      return isSelfCall(c, e) && selfArgsCompile(c, e);
    case nkIndex:
    case nkConcat:
    case nkBinary:
    case nkUnary:
      return intValueLowered(c, e);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = e->incrTarget().get();
      return t && t->kind() == nkIndex && !e->incrIsIntTarget() && !isSubstrKey(t->idxIndices()) &&
             intValueLowered(c, t);
    }
    case nkAssign:
      break;
    default:
      return false;
  }
  const Node* t = e->asgnTarget().get();
  const Node* v = e->asgnValue().get();
  if (!t || e->asgnIsIntTarget() || e->asgnDeclType() || e->asgnFinalDecl()) return false;
  if (t->kind() == nkIndex)
    return !(e->asgnOp() != aoAssign && isSubstrKey(t->idxIndices())) && intValueLowered(c, t) &&
           intValueLowered(c, v);
  if (isChunkVar(*c.in, t) && !isNativeVar(*c.in, t) && !isFloatVar(c, t) &&
      e->asgnOp() != aoAssign && isIntParamNumberRead(c, v))
    return true;
  if (isChunkVar(*c.in, t) && isFloatVar(c, t) && e->asgnOp() <= aoMul && isFloatIntParamRead(c, v))
    return true;
  return isChunkVar(*c.in, t) && !isNativeVar(*c.in, t) && e->asgnOp() <= aoMul &&
         intValueLowered(c, v);
}

// A right side a native float takes as a number: arithmetic, or a read
// (field, variable, element, call) that holds one; literal strings and
// concatenations are string values and go back whole.
bool isNumericValue(const Node* v) {
  switch (v->kind()) {
    case nkNumber:
    case nkField:
    case nkVar:
    case nkIndex:
    case nkCall:
      return true;
    case nkBinary:
      return isArith(v->binOp());
    case nkUnary:
      return v->unOp() != uoNot;
    default:
      return false;
  }
}

// An assignment to a native float: a number computed as the tree walker
// computes the right side (evalNum, then the update), stored through the
// runner's float store; anything else goes to the tree walker whole.
// The update of a variable by the number on the stack, the node kept for a
// hand-back.
void emitCompoundVar(ChunkCompiler& c, Node* e, int64_t slot, bool want) {
  VmInstr i = instr(opCompoundVar, slot);
  i.asgnOp = e->asgnOp();
  i.voidCtx = !want;
  i.redirTarget = addConst(c, e);
  emit(c, i);
  if (!want) pop(c);
}

// The same by the number on the number stack.
void emitNumUpdate(ChunkCompiler& c, Node* e, VmOp op, int64_t slot, bool want) {
  VmInstr i = instr(op, slot);
  i.asgnOp = e->asgnOp();
  i.voidCtx = !want;
  i.redirTarget = addConst(c, e);
  emit(c, i);
  --c.numDepth;
  if (want) push(c);
}

void compileFloatAssign(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->asgnTarget().get();
  Node* value = e->asgnValue().get();
  const bool plain = value && !e->asgnIsIntTarget() && !e->asgnDeclType() && !e->asgnFinalDecl() &&
                     e->asgnOp() <= aoDiv;
  if (!plain || !isNumericValue(value)) {
    evalNodeWhole(c, e, want);
    return;
  }
  const int64_t slot = varSlot(c, target);
  if (isFieldNumberRead(*c.in, value)) {
    // Fields read as numbers where they lie, onto the number stack.
    compileNum(c, value);
    emitNumUpdate(c, e, e->asgnOp() == aoAssign ? opStoreVarNum : opCompoundVarNumFast, slot, want);
    return;
  }
  if (!isNumberRead(*c.in, value) && !isFloatIntParamRead(c, value)) {
    // Fields, NF, elements and calls under it are read as a number, as
    // evalNum reads them; aoAssign stores that number.
    compileNumOperand(c, value);
    emitCompoundVar(c, e, slot, want);
    return;
  }
  compileNum(c, value);
  emitNumUpdate(c, e, e->asgnOp() == aoAssign ? opStoreVarNum : opCompoundVarNumFast, slot, want);
}

void compileAssign(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->asgnTarget().get();
  Node* value = e->asgnValue().get();
  if (isIntParamUpdate(c, e)) {
    compileIntParamUpdate(c, e, want);
    return;
  }
  if (target && value && (target->kind() == nkIndex || target->kind() == nkField)) {
    compileTargetAssign(c, e, want);
    return;
  }
  if (target && target->kind() == nkVar && isChunkVar(*c.in, target) && isFloatVar(c, target)) {
    compileFloatAssign(c, e, want);
    return;
  }
  if (isScalarSelfAppend(*c.in, e)) {
    // The parts run first, then the variable is read and grown.
    compileAppendParts(c, value);
    withVoid(c, instr(opAppendVarStr, varSlot(c, target)), want, 1);
    return;
  }
  if (isScalarSelfPrepend(*c.in, e)) {
    compileSelfPrepend(c, e, want);
    return;
  }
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
    // Integer-typed arithmetic (literals only, in dorrik) is the tree
    // walker's checked integer arithmetic in value context.
    if (isArithNode(value) && isNumExpr(*c.in, value) && !mayBeIntArith(c, value)) {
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
  if (isNumExpr(*c.in, value) || (mentionsIntParam(value) && isIntParamNumberRead(c, value))) {
    compileNum(c, value);
    emitNumUpdate(c, e, opCompoundVarNumFast, slot, want);
    return;
  }
  compileNumOperand(c, value);
  emitCompoundVar(c, e, slot, want);
}

Node* oneLiteral(ChunkCompiler& c, int64_t line) {
  NodeRef one = newNumber(1, "1", line, 0);
  Node* raw = one.get();
  c.chunk->consts.push_back(std::move(one));
  return raw;
}

// The step of a ++ or -- on the stack, for its compound-update instruction.
void pushOne(ChunkCompiler& c, int64_t line) {
  oneLiteral(c, line);
  emit(c, instr(opConst, int64_t(c.chunk->consts.size()) - 1));
  push(c);
}

void compileIncr(ChunkCompiler& c, Node* e, bool want) {
  Node* target = e->incrTarget().get();
  if (isIntParamUpdate(c, e)) {
    compileIntParamUpdate(c, e, want);
    return;
  }
  if (target && target->kind() == nkIndex) {
    compileElemIncr(c, e, want);
    return;
  }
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
  const bool post = e->kind() == nkPostIncr || e->kind() == nkPostDecr;
  if (!post) pushOne(c, e->line);
  VmInstr i = instr(post ? opPostVar : opCompoundVar, slot);
  i.asgnOp = up ? aoAdd : aoSub;
  i.redirTarget = addConst(c, e);
  withVoid(c, i, want, post ? 0 : 1);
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
bool intSelfArgsCompile(const ChunkCompiler& c, const Node* call);

bool selfArgsCompile(const ChunkCompiler& c, const Node* call) {
  if (c.intFn && c.fnChunk && c.chunk->fnNode->fnHasIntParams()) return intSelfArgsCompile(c, call);
  if (!c.plainParams || call->callArgs().size() > size_t(kMaxSelfArgs)) return false;
  // The binder reads an argument over integers its own way.
  for (const NodeRef& a : call->callArgs())
    if (!a || a->kind() == nkVar || mentionsIntVar(c, a.get())) return false;
  return true;
}

// Every parameter is a plain int64 integer parameter and every argument an
// integer expression: the arguments are computed in int64 (raising on
// overflow as the binder's evaluation does) and bound into the call's
// integer row.
bool intSelfArgsCompile(const ChunkCompiler& c, const Node* call) {
  const Node* fn = c.chunk->fnNode.get();
  const size_t n = fn->fnParams().size();
  if (n > size_t(kMaxSelfArgs) || c.intFn != fn) return false;
  for (size_t j = 0; j < n; ++j)
    if (!plainIntParamSlot(c, int64_t(j))) return false;
  // Only integer parameters and literals: a native global's cell is read
  // with a hand-back that an argument has no consumer for.
  for (const NodeRef& a : call->callArgs()) {
    if (!a || !(isIntVarExpr(c, a.get()) || isIntLiteralLeaf(a.get()))) return false;
    // A remainder by zero has no int64 result for the binder: it stays with
    // the tree walker's, as do native globals.
    bool native = false;
    walkPreOrder(a.get(), [&](const Node* n) {
      if ((n->kind() == nkVar && !n->varIsIntParam()) ||
          (n->kind() == nkBinary && n->binOp() == boMod))
        native = true;
      return !native;
    });
    if (native) return false;
  }
  return true;
}

void compileSelfCall(ChunkCompiler& c, Node* e, bool wantNum) {
  VmInstr i = instr(opCallSelf, int64_t(e->callArgs().size()));
  i.redirTarget = addConst(c, e);
  i.aux = kSelfArgsUnbound;
  if (c.intFn && c.chunk->fnNode->fnHasIntParams()) {
    if (intSelfArgsCompile(c, e)) {
      int32_t mask = 0;
      int64_t k = 0;
      for (const NodeRef& a : e->callArgs()) {
        compileIntNum(c, a.get(), false);
        mask |= int32_t(1) << k++;
      }
      i.aux = mask | kSelfIntArgs | (wantNum ? kSelfResultNum : 0);
      c.numDepth -= k;
    }
  } else if (selfArgsCompile(c, e)) {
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

void handBackWhole(ChunkCompiler& c, Node* s);

// ---- records: fields, array elements, membership, concatenation --------

int64_t arrSlot(ChunkCompiler& c, const std::string& name, int64_t line) {
  auto [it, fresh] = c.arrIndex.try_emplace(name, int64_t(c.chunk->arrNames.size()));
  if (fresh) {
    c.chunk->arrNames.push_back(name);
    // The slot resolves like an element read of the array: the node caches
    // the parameter position or the global cell.
    c.chunk->arrNodes.push_back(newIndex(name, NodeList(), line, 0));
  }
  return it->second;
}

// An array name the chunk may bind to a slot: not a special array, and not
// a name the chunk also holds as a scalar (the tree walker decides which
// error a program that mixes them gets).
bool isChunkArrName(ChunkCompiler& c, const std::string& name) {
  if (name.empty() || name == "ENVIRON" || name == "ARGV" || name == "SYMTAB" ||
      name == "PROCINFO" || isSpecialVarName(name) || isTypeName(*c.in, name))
    return false;
  return true;
}

bool isChunkArrNode(ChunkCompiler& c, const Node* e) {
  return e->kind() == nkIndex && !e->idxIndices().empty() && isChunkArrName(c, e->idxArr());
}

// The subscripts, joined into one key when there are several.
void compileKeys(ChunkCompiler& c, const NodeList& subs) {
  for (const NodeRef& k : subs) compileExpr(c, k.get(), true);
  if (subs.size() > 1) {
    emit(c, instr(opJoinKey, int64_t(subs.size())));
    pop(c, int64_t(subs.size()) - 1);
  }
}

// A subscript the tree walker reads as a slice of a string, without
// building the key: the whole update goes back to it.
bool isSubstrKey(const NodeList& subs) {
  if (subs.size() != 1 || !subs[0]) return false;
  const Node* k = subs[0].get();
  return k->kind() == nkCall && k->callIsBuiltin() && k->callName() == "substr";
}

void dropIfUnwanted(ChunkCompiler& c, bool want) {
  if (!want) {
    emit(c, instr(opPop));
    pop(c);
  }
}

void compileField(ChunkCompiler& c, Node* e, bool want) {
  Node* x = e->fldExpr().get();
  if (!x) {
    c.ok = false;
    return;
  }
  if (x->kind() == nkNumber && std::trunc(x->numVal()) == x->numVal() &&
      std::fabs(x->numVal()) < 9007199254740992.0) {
    // $k with a literal k: the number rides in the instruction.
    VmInstr i = instr(opLoadField, int64_t(x->numVal()));
    i.aux = 1;
    emit(c, i);
    push(c);
  } else {
    compileNumOperand(c, x);
    emit(c, instr(opLoadField));
  }
  dropIfUnwanted(c, want);
}

void compileElemRead(ChunkCompiler& c, Node* e, bool want) {
  int64_t a = arrSlot(c, e->idxArr(), e->line);
  const NodeList& subs = e->idxIndices();
  if (subs.size() == 1 && isIntParamLeaf(c, subs[0].get())) {
    // a[p]: the key is the integer parameter's value.
    VmInstr i = instr(opLoadArrIntParam, a);
    i.redirTarget = subs[0]->varIntSlot().load();
    emit(c, i);
    push(c);
    dropIfUnwanted(c, want);
    return;
  }
  compileKeys(c, e->idxIndices());
  emit(c, instr(opLoadArr, a));
  dropIfUnwanted(c, want);
}

void compileIn(ChunkCompiler& c, Node* e, bool want) {
  int64_t a = arrSlot(c, e->inArr(), e->line);
  compileKeys(c, e->inIndices());
  emit(c, instr(opInArr, a));
  dropIfUnwanted(c, want);
}

void compileConcat(ChunkCompiler& c, Node* e, bool want) {
  // Down the left spine, so a long chain needs no deep recursion and its
  // text grows in one buffer.
  std::vector<Node*> rights;
  Node* left = e;
  while (left->kind() == nkConcat) {
    rights.push_back(left->catR().get());
    left = left->catL().get();
  }
  compileExpr(c, left, true);
  for (size_t i = rights.size(); i-- > 0 && c.ok;) {
    compileExpr(c, rights[i], true);
    emit(c, instr(opConcat));
    pop(c);
  }
  dropIfUnwanted(c, want);
}

// x = x a b ...: the appended parts, joined, are what the append takes.
void compileAppendParts(ChunkCompiler& c, Node* value) {
  std::vector<Node*> parts;
  for (Node* n = value; n && n->kind() == nkConcat; n = n->catL().get())
    parts.push_back(n->catR().get());
  for (size_t i = parts.size(); i-- > 0 && c.ok;) {
    compileExpr(c, parts[i], true);
    // One part is converted to text by the append itself.
    if (i + 1 < parts.size()) {
      emit(c, instr(opConcat));
      pop(c);
    }
  }
}

void withVoid(ChunkCompiler& c, VmInstr i, bool want, int64_t popped) {
  i.voidCtx = !want;
  emit(c, i);
  pop(c, popped);
  if (want) push(c);
}

// a[p] = v with p an integer parameter, its value the key, read from the
// call's row when the store runs: v mentions no integer parameter (so
// nothing it runs can change p), or is one (a[p] = q), or is an element at
// one (a[p] = b[q]), each in one instruction. They store what the general
// element opcodes store.
bool compileIntKeyStore(ChunkCompiler& c, int64_t a, int64_t p, Node* v, bool want) {
  if (isIntParamLeaf(c, v)) {
    VmInstr i = instr(opStoreArrIntParamVar, a);
    i.redirTarget = p;
    i.aux = int32_t(v->varIntSlot().load());
    withVoid(c, i, want, 0);
    return true;
  }
  if (v->kind() == nkIndex && isChunkArrNode(c, v) && v->idxIndices().size() == 1 &&
      isIntParamLeaf(c, v->idxIndices()[0].get())) {
    const int64_t q = v->idxIndices()[0]->varIntSlot().load();
    const int64_t b = arrSlot(c, v->idxArr(), v->line);
    if (q < 0 || q > 0xFFFF || b < 0 || b > 0x7FFF) return false;
    VmInstr i = instr(opCopyArrIntParam, a);
    i.redirTarget = p;
    i.aux = int32_t((uint32_t(b) << 16) | uint32_t(q));
    withVoid(c, i, want, 0);
    return true;
  }
  if (mentionsIntParam(v)) return false;
  compileExpr(c, v, true);
  VmInstr i = instr(opStoreArrIntParam, a);
  i.redirTarget = p;
  withVoid(c, i, want, 1);
  return true;
}

// Element and field targets, in the tree walker's order of evaluation:
// subscripts before the right side; a field's number after it.
void compileTargetAssign(ChunkCompiler& c, Node* e, bool want) {
  Node* t = e->asgnTarget().get();
  Node* v = e->asgnValue().get();
  AssignOp op = e->asgnOp();
  if (t->kind() == nkField) {
    if (op != aoAssign || !t->fldExpr()) {
      evalNodeWhole(c, e, want);
      return;
    }
    compileExpr(c, v, true);
    compileExpr(c, t->fldExpr().get(), true);
    emit(c, instr(opStoreField));
    pop(c);
    dropIfUnwanted(c, want);
    return;
  }
  if (!isChunkArrNode(c, t) || e->asgnIsIntTarget() || e->asgnDeclType() || e->asgnFinalDecl() ||
      (op != aoAssign && isSubstrKey(t->idxIndices()))) {
    evalNodeWhole(c, e, want);
    return;
  }
  int64_t a = arrSlot(c, t->idxArr(), t->line);
  if (op == aoAssign && isSelfConcatAssign(t, v)) {
    // The parts run first, then the subscripts.
    compileAppendParts(c, v);
    compileKeys(c, t->idxIndices());
    withVoid(c, instr(opAppendArrStr, a), want, 2);
    return;
  }
  const NodeList& subs = t->idxIndices();
  if (op == aoAssign && subs.size() == 1 && isIntParamLeaf(c, subs[0].get()) &&
      compileIntKeyStore(c, a, subs[0]->varIntSlot().load(), v, want))
    return;
  compileKeys(c, t->idxIndices());
  if (op == aoAssign)
    compileExpr(c, v, true);
  else
    compileNumOperand(c, v);
  VmInstr i = instr(op == aoAssign ? opStoreArr : opCompoundArr, a);
  i.asgnOp = op;
  withVoid(c, i, want, 2);
}

void compileElemIncr(ChunkCompiler& c, Node* e, bool want) {
  Node* t = e->incrTarget().get();
  if (!isChunkArrNode(c, t) || e->incrIsIntTarget() || isSubstrKey(t->idxIndices())) {
    evalNodeWhole(c, e, want);
    return;
  }
  int64_t a = arrSlot(c, t->idxArr(), t->line);
  bool up = e->kind() == nkPreIncr || e->kind() == nkPostIncr;
  compileKeys(c, t->idxIndices());
  const bool post = e->kind() == nkPostIncr || e->kind() == nkPostDecr;
  if (!post) pushOne(c, e->line);
  VmInstr i = instr(post ? opPostArr : opCompoundArr, a);
  i.asgnOp = up ? aoAdd : aoSub;
  withVoid(c, i, want, post ? 1 : 2);
}

// A print or printf statement: the arguments, then the output instruction;
// the redirection target is evaluated by the output routine, after them.
// An argument the tree walker's print reads as fast as a chunk could: a
// literal, a plain variable, NF, or a field named by a literal, whose text
// it copies straight from the record.
bool isPlainPrintArg(Interp& in, const Node* a) {
  switch (a->kind()) {
    case nkNumber:
    case nkString:
      return true;
    case nkVar:
      return isChunkVar(in, a) || (a->varIsBuiltinScalar() && a->varName() == "NF");
    case nkField:
      return a->fldExpr() && a->fldExpr()->kind() == nkNumber;
    default:
      return false;
  }
}

// A print item that surely changes nothing: a literal, a variable, a field
// at a literal or a variable, a struct field of a variable.
bool isStillPrintArg(const Node* a) {
  if (!a) return false;
  switch (a->kind()) {
    case nkNumber:
    case nkString:
    case nkVar:
      return true;
    case nkField: {
      const Node* x = a->fldExpr().get();
      return x && (x->kind() == nkNumber || x->kind() == nkVar);
    }
    case nkFieldAccess:
      return isStillPrintArg(a->faTarget().get());
    default:
      return false;
  }
}

// An item whose value is surely text or a number when evaluated.
bool isScalarPrintArg(const Node* a) {
  return a && (a->kind() == nkNumber || a->kind() == nkString || a->kind() == nkField ||
               a->kind() == nkConcat);
}

// The tree walker takes each item's text as soon as the item is evaluated;
// the chunk takes them all after the last. That differs only where an item
// may hold a struct or a collection, whose text a later item may change.
bool printNeedsItemOrder(const NodeList& args) {
  bool boxedBefore = false;
  for (const NodeRef& a : args) {
    if (boxedBefore && !isStillPrintArg(a.get())) return true;
    if (!isScalarPrintArg(a.get())) boxedBefore = true;
  }
  return false;
}

void compilePrint(ChunkCompiler& c, Node* s) {
  bool isPrint = s->kind() == nkPrint;
  const NodeList& args = isPrint ? s->prArgs() : s->pfArgs();
  bool plain = true;
  for (const NodeRef& a : args) plain = plain && a && isPlainPrintArg(*c.in, a.get());
  // Measured: lowering such a print costs more than the tree walker's own
  // statement, so it goes back whole.
  if (plain || (!isPrint && args.empty()) || (isPrint && printNeedsItemOrder(args))) {
    handBackWhole(c, s);
    return;
  }
  for (const NodeRef& a : args) {
    if (!a) {
      c.ok = false;
      return;
    }
    compileExpr(c, a.get(), true);
  }
  VmInstr i = instr(isPrint ? opPrint : opPrintf, int64_t(args.size()));
  i.redirect = isPrint ? s->prRedirect() : s->pfRedirect();
  Node* target = isPrint ? s->prTarget().get() : s->pfTarget().get();
  if (i.redirect != rkNone) {
    if (!target) {
      c.ok = false;
      return;
    }
    i.redirTarget = addConst(c, target);
  }
  emit(c, i);
  pop(c, int64_t(args.size()));
}

void compileDelete(ChunkCompiler& c, Node* s) {
  if (!isChunkArrName(c, s->delArr())) {
    handBackWhole(c, s);
    return;
  }
  int64_t a = arrSlot(c, s->delArr(), s->line);
  const NodeList& idx = s->delIndices();
  if (idx.empty()) {
    emit(c, instr(opDeleteArr, a));
    return;
  }
  compileKeys(c, idx);
  emit(c, instr(opDeleteKey, a));
  pop(c);
}

// The 1 or 0 of a logical operator, loaded as a constant.
void emitTruth(ChunkCompiler& c, double v, int64_t line) {
  c.chunk->consts.push_back(newNumber(v, v ? "1" : "0", line, 0));
  emit(c, instr(opConst, int64_t(c.chunk->consts.size()) - 1));
}

// a && b, a || b and !a in value context, with the tree walker's truth
// rules: the left operand of && and || by its value, the rest as
// conditions (a regex matches $0).
void compileLogical(ChunkCompiler& c, Node* e, bool want) {
  std::vector<int64_t> toFalse, toTrue;
  if (e->kind() == nkUnary) {
    compileCond(c, e->unOperand().get(), toTrue);  // false operand: !a is 1
    emitTruth(c, 0, e->line);
    int64_t toEnd = emit(c, instr(opJump));
    patchAll(c, toTrue, here(c));
    emitTruth(c, 1, e->line);
    patchTarget(c, toEnd, here(c));
    push(c);
    dropIfUnwanted(c, want);
    return;
  }
  bool isAnd = e->binOp() == boAnd;
  compileExpr(c, e->binL().get(), true);
  (isAnd ? toFalse : toTrue).push_back(emit(c, instr(isAnd ? opJumpIfFalsy : opJumpIfTruthy)));
  pop(c);
  compileCond(c, e->binR().get(), toFalse);
  patchAll(c, toTrue, here(c));
  emitTruth(c, 1, e->line);
  int64_t toEnd = emit(c, instr(opJump));
  patchAll(c, toFalse, here(c));
  emitTruth(c, 0, e->line);
  patchTarget(c, toEnd, here(c));
  push(c);
  dropIfUnwanted(c, want);
}

// Compiles e read as a number: integer-typed arithmetic under it is the
// tree walker's floating-point arithmetic there.
void compileNumOperand(ChunkCompiler& c, Node* e) {
  c.numCtx = true;
  compileExpr(c, e, true);
  c.numCtx = false;
}

void compileExprIn(ChunkCompiler& c, Node* e, bool want, bool num);

// An expression the chunk does not lower, evaluated by the tree walker as
// its context reads it: read as a number, integer-typed arithmetic under it
// is floating point there (aux 2: evalNum).
void handBackValue(ChunkCompiler& c, Node* e, bool want, bool num) {
  if (!num) {
    evalNodeWhole(c, e, want);
    return;
  }
  VmInstr i = instr(opEvalNode, addConst(c, e));
  i.aux = 2;
  i.voidCtx = !want;
  emit(c, i);
  if (want) push(c);
}

void compileExpr(ChunkCompiler& c, Node* e, bool want) {
  const bool num = c.numCtx;
  c.numCtx = false;
  compileExprIn(c, e, want, num);
  c.numCtx = false;
}

void compileExprIn(ChunkCompiler& c, Node* e, bool want, bool num) {
  if (!c.ok) return;
  if (!c.in->intFuncs.empty() && e->kind() != nkCall && mentionsIntCall(e)) {
    handBackValue(c, e, want, num);
    return;
  }
  if (((e->kind() == nkBinary && !num) || (e->kind() == nkVar && !e->varIsIntParam())) &&
      (c.intFn || !c.in->nativeIntGlobals.empty()) && isIntVarExpr(c, e)) {
    compileIntValue(c, e, want);
    return;
  }
  if ((e->kind() == nkAssign || e->kind() == nkPreIncr || e->kind() == nkPreDecr ||
       e->kind() == nkPostIncr || e->kind() == nkPostDecr) &&
      c.intFn && isIntParamUpdate(c, e)) {
    compileIntParamUpdate(c, e, want);
    return;
  }
  if (c.intParams && e->kind() != nkVar && mentionsIntParam(e) && !intParamsLowered(c, e)) {
    handBackValue(c, e, want, num);
    return;
  }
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
      if (isNFRead(e)) {
        if (want) {
          emit(c, instr(opLoadNF));
          push(c);
        }
        return;
      }
      if (c.intParams && e->varIsIntParam()) {
        if (want) {
          VmInstr i = instr(opLoadIntParam, e->varIntSlot().load());
          i.redirTarget = addConst(c, e);
          emit(c, i);
          push(c);
        }
        return;
      }
      if (!isChunkVar(*c.in, e)) break;
      if (want) {
        VmInstr i = instr(opLoadVar, varSlot(c, e));
        // A native integer reads as the tree walker reads it (aux 3): its
        // integer, or the node itself where the cell holds none.
        if (isNativeVar(*c.in, e)) i.aux = 3;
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
      if (e->binOp() == boAnd || e->binOp() == boOr) {
        compileLogical(c, e, want);
        return;
      }
      if (isArith(e->binOp())) {
        // Integer arithmetic the chunk does not compute goes back whole.
        if (!num && mayBeIntArith(c, e)) break;
        compileNumOperand(c, e->binL().get());
        compileNumOperand(c, e->binR().get());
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
        emitCompare(c, opCompare, e);
        pop(c);
        if (!want) {
          emit(c, instr(opPop));
          pop(c);
        }
        return;
      }
      break;
    case nkUnary:
      if (e->unOp() == uoNot) {
        compileLogical(c, e, want);
        return;
      }
      if (!num && mayBeIntArith(c, e)) break;
      compileNumOperand(c, e->unOperand().get());
      emit(c, instr(e->unOp() == uoNeg ? opNeg : opPos));
      if (!want) {
        emit(c, instr(opPop));
        pop(c);
      }
      return;
    case nkField:
      compileField(c, e, want);
      return;
    case nkIndex:
      if (!isChunkArrNode(c, e)) break;
      compileElemRead(c, e, want);
      return;
    case nkIn:
      if (e->inIndices().empty() || !isChunkArrName(c, e->inArr())) break;
      compileIn(c, e, want);
      return;
    case nkConcat:
      compileConcat(c, e, want);
      return;
    case nkMatch:
      emit(c, instr(opMatch, addConst(c, e)));
      push(c);
      dropIfUnwanted(c, want);
      return;
    case nkGetline:
      emit(c, instr(opGetline, addConst(c, e)));
      push(c);
      dropIfUnwanted(c, want);
      return;
    case nkCall:
      // Read as a number, a function that may return integer-typed
      // arithmetic is called as the tree walker's numeric route calls it,
      // which asks its return for a number.
      if (num && mayReturnIntArith(c, e)) {
        handBackValue(c, e, want, num);
        return;
      }
      // The call runs on the tree walker with its arguments, so every
      // built-in family and parameter mode keeps its own rules.
      emit(c, instr(e->callIsBuiltin() ? opCallBuiltin : opCallOther, addConst(c, e)));
      push(c);
      dropIfUnwanted(c, want);
      return;
    case nkTernary: {
      // Both branches leave what the context wants: one value, or nothing
      // when the ternary is a statement.
      std::vector<int64_t> f;
      compileCond(c, e->ternCond().get(), f);
      c.numCtx = num;
      compileExpr(c, e->ternThen().get(), want);
      int64_t toEnd = emit(c, instr(opJump));
      if (want) pop(c);
      patchAll(c, f, here(c));
      c.numCtx = num;
      compileExpr(c, e->ternElse().get(), want);
      patchTarget(c, toEnd, here(c));
      return;
    }
    default:
      break;
  }
  handBackValue(c, e, want, num);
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
      if (t && v && (t->kind() == nkIndex || t->kind() == nkField)) return true;
      if (isScalarSelfAppend(in, e) || isScalarSelfPrepend(in, e)) return true;
      return isChunkVar(in, t) && !e->asgnIsIntTarget() && !e->asgnDeclType() &&
             !e->asgnFinalDecl() && v &&
             !(e->asgnOp() == aoAssign && (isSelfConcatAssign(t, v) || isSelfPrependAssign(t, v)));
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      if (e->incrTarget() && e->incrTarget()->kind() == nkIndex) return true;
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

// for (k in a) body: the keys are a snapshot taken at the start; break and
// exhaustion both leave through opForInPop.
void compileForIn(ChunkCompiler& c, Node* s) {
  const std::string& var = s->fiVar();
  if (!isChunkArrName(c, s->fiArr()) || isSpecialVarName(var) || var == "ENVIRON" ||
      var == "ARGV" || var == "NF" || isTypeName(*c.in, var) || !forInKeyHoistable(s)) {
    handBackWhole(c, s);
    return;
  }
  NodeRef keyVar = newVar(var, s->line, s->col, s->srcFile);
  if (isFloatVar(c, keyVar.get())) {
    handBackWhole(c, s);
    return;
  }
  Node* kv = keyVar.get();
  kv->overflowMode = s->overflowMode;
  c.chunk->consts.push_back(std::move(keyVar));  // keeps the node alive
  const int64_t kvConst = int64_t(c.chunk->consts.size()) - 1;
  int64_t v = varSlot(c, kv);
  int64_t a = arrSlot(c, s->fiArr(), s->line);
  if (++c.forInDepth > c.chunk->maxForIn) c.chunk->maxForIn = c.forInDepth;
  emit(c, instr(opForInInit, a));
  int64_t head = here(c);
  c.loops.emplace_back();
  int64_t next = emit(c, instr(opForInNext));
  VmInstr store = instr(opForInStoreVar, v);
  store.redirTarget = kvConst;  // the variable's node, for a native cell's assignment
  emit(c, store);
  compileLoopBody(c, s->fiBody().get());
  LoopPatches lp = std::move(c.loops.back());
  c.loops.pop_back();
  emit(c, instr(opJump, head));
  int64_t end = here(c);
  patchTarget(c, next, end);
  patchAll(c, lp.breaks, end);
  patchAll(c, lp.continues, head);
  emit(c, instr(opForInPop));
  --c.forInDepth;
}

void handBack(ChunkCompiler& c, Node* s);
void handBackWhole(ChunkCompiler& c, Node* s) { handBack(c, s); }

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

// A value return's target: one past the constant of the returned
// expression, which decides how a collection it gives leaves the frame.
int64_t returnedNode(ChunkCompiler& c, Node* v) { return addConst(c, v) + 1; }

// A function chunk's `return v`. A ternary returns from each branch, and
// arithmetic returns its number on the number stack, so a numeric result
// travels to a numeric caller without becoming a value.
void compileReturnValue(ChunkCompiler& c, Node* v) {
  if (!c.ok) return;
  // The tree walker computes such a return as its caller wants it (a
  // number, an integer, a value): the runner hands the expression to it with
  // the call's frame, which carries that want (aux 3).
  if (mayBeIntArith(c, v)) {
    VmInstr i = instr(opReturn, 1);
    i.aux = kReturnByCaller;
    i.redirTarget = addConst(c, v);
    emit(c, i);
    // Its result takes one cell of either stack.
    push(c);
    pop(c);
    pushNum(c);
    --c.numDepth;
    return;
  }
  if (v->kind() == nkTernary) {
    std::vector<int64_t> f;
    compileCond(c, v->ternCond().get(), f);
    compileReturnValue(c, v->ternThen().get());
    patchAll(c, f, here(c));
    compileReturnValue(c, v->ternElse().get());
    return;
  }
  if (v->kind() == nkVar && isChunkVar(*c.in, v) && !isNativeVar(*c.in, v)) {
    // A variable, read by the return itself.
    VmInstr i = instr(opReturn, returnedNode(c, v));
    i.aux = 2;
    i.redirTarget = varSlot(c, v);
    emit(c, i);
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
  emit(c, instr(opReturn, returnedNode(c, v)));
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
      if (!lowersAtTop(*c.in, s->esExpr().get()) && !isIntParamUpdate(c, s->esExpr().get()) &&
          !(c.fnChunk && s->isTailCall))
        break;
      if (c.intParams && mentionsIntParam(s->esExpr().get()) &&
          !intParamsLowered(c, s->esExpr().get()))
        break;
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
    case nkPrint:
    case nkPrintf:
      compilePrint(c, s);
      return;
    case nkDelete:
      compileDelete(c, s);
      return;
    case nkForIn:
      compileForIn(c, s);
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

// A name the chunk uses both as a scalar and as an array: the tree walker
// decides which use fails.
// A parameter the body uses only as an array is not mixed: its array slot
// binds the parameter's cell, its variable slot stays unread.
bool mixesScalarAndArray(const ChunkCompiler& c) {
  for (const std::string& n : c.chunk->arrNames) {
    auto it = c.varIndex.find(n);
    if (it == c.varIndex.end()) continue;
    if (c.fnChunk && it->second < c.chunk->paramSlots && !c.scalarNames.count(n)) continue;
    return true;
  }
  return false;
}

// Marks the parameters the body uses only as arrays.
void noteArrayParams(ChunkCompiler& c) {
  for (const std::string& n : c.chunk->arrNames) {
    auto it = c.varIndex.find(n);
    if (it == c.varIndex.end() || it->second >= c.chunk->paramSlots) continue;
    c.chunk->arrayParams.resize(size_t(c.chunk->paramSlots), 0);
    c.chunk->arrayParams[size_t(it->second)] = 1;
  }
}

// A declaration (`b: bytes = ...`, a final binding) of a name the chunk
// binds as an array: the run binds its slots before the declaration runs,
// which would make the name an array the declaration then cannot assign.
bool declaresArrayName(const ChunkCompiler& c, const Node* root) {
  if (c.chunk->arrNames.empty()) return false;
  bool found = false;
  walkPreOrder(root, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkAssign && (n->asgnDeclType() || n->asgnFinalDecl())) {
      const Node* t = n->asgnTarget().get();
      if (t && t->kind() == nkVar && c.arrIndex.count(t->varName())) found = true;
    }
    return !found;
  });
  return found;
}

VmChunkRef finish(ChunkCompiler& c, const Node* root) {
  if (!c.ok || c.depth != 0 || c.numDepth != 0 || mixesScalarAndArray(c) ||
      declaresArrayName(c, root))
    return VmChunkRef();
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
  c.intParams = !in.frames.empty() && in.frames.back().fn && in.frames.back().fn->fnHasIntParams();
  if (c.intParams) c.intFn = in.frames.back().fn;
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
    case nkForIn:
      // Offered once, before its first key: the chunk runs the whole loop.
      c.chunk->loopReturns = hasReturn(loop);
      compileForIn(c, loop);
      if (c.chunk->code.empty() || c.chunk->code[0].op != opForInInit) return VmChunkRef();
      break;
    default:
      return VmChunkRef();
  }
  c.chunk->loopReturns = hasReturn(loop);
  return finish(c, loop);
}

VmChunkRef compileFunctionChunk(Interp& in, Node* fn) {
  ChunkCompiler c;
  c.in = &in;
  c.chunk = newChunk();
  c.fnChunk = true;
  c.intParams = fn->fnHasIntParams();
  if (c.intParams) c.intFn = fn;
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
      // An integer parameter's cell holds its native integer.
      const size_t j = c.chunk->varNames.size() - 1;
      c.chunk->varNative.push_back(
          c.intParams && j < fn->fnIntParams().size() && fn->fnIntParams()[j] ? kSlotNativeInt
                                                                              : kSlotPlain);
    }
  }
  c.chunk->paramSlots = int64_t(c.chunk->varNames.size());
  // A parameter bound as a native float stays with the binder and the
  // tree walker.
  if (!in.nativeFloatBindings.empty()) {
    for (const std::string& p : fn->fnParams())
      if (in.nativeFloatBindings.contains(fnVarKey(fn->fnName(), p))) return VmChunkRef();
  }
  // Slot k is the parameter at position k: a name given twice breaks that.
  if (c.chunk->paramSlots != int64_t(fn->fnParams().size())) return VmChunkRef();
  c.plainParams = bindsPlainly(in, fn);
  compileStmt(c, body);
  // Every parameter holds a variable slot: one used both as a scalar and
  // as an array declines here; global arrays, and parameters used only as
  // arrays, bind to array slots.
  if (!c.ok || c.depth != 0 || c.numDepth != 0 || mixesScalarAndArray(c) ||
      declaresArrayName(c, body))
    return VmChunkRef();
  noteArrayParams(c);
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
  return finish(c, action);
}

}  // namespace ombrix
