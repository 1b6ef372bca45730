// The JIT unit's subset is checked up front rather than left to the
// lowering: every construct outside it would reach for the record, the
// output or the special variables of a runtime copy that was never started.
#include "codegen/nim/nim_jit_unit.hpp"

#include <cmath>
#include <string_view>

#include "codegen/nim/nim_ctx.hpp"
#include "codegen/nim/nim_gen.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isUnitMathBuiltin(std::string_view name) {
  for (std::string_view m : {"sin", "cos", "atan2", "exp", "log", "sqrt", "int"})
    if (name == m) return true;
  return false;
}

// A null target fails here too, so the increment and assignment cases refuse it instead of
// dereferencing it. A field target such as `$2 = 1` also fails.
bool isUnitTarget(const Node* t) { return t && (t->kind() == nkVar || t->kind() == nkIndex); }

[[noreturn]] void refuseUnit(const Node* n, const std::string& what) {
  throw CodegenError("a JIT unit holds only numeric code: " + what + " (line " +
                     std::to_string(n->line) + "); the code stays interpreted");
}

// Checks the node itself, then recurses into its children, so the error names the first offender
// in pre-order. `refuseUnit` throws, so a case that reaches its `break` has passed.
void checkUnitNode(const Node* n, const CodegenCtx& ctx) {
  switch (n->kind()) {
    case nkProgram:
    case nkRule:
    case nkPatBegin:
    case nkExprStmt:
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkBreak:
    case nkContinue:
    case nkNumber:
    case nkTernary:
      break;
    case nkUnary:
      if (isExactIntArith(ctx, n)) refuseUnit(n, "integer arithmetic of literals past 2^53");
      break;
    case nkBlock:
      if (n->blkArena()) refuseUnit(n, "an arena block");
      break;
    case nkForC:
      if (n->fcHasLet()) refuseUnit(n, "a for loop with a let");
      break;
    case nkBinary:
      if (n->binOp() == boBitAnd || n->binOp() == boBitOr) refuseUnit(n, "a bitwise operator");
      // Exact, with the overflow error: not the unit's float64 slots.
      if (isExactIntArith(ctx, n)) refuseUnit(n, "integer arithmetic of literals past 2^53");
      break;
    case nkVar:
      if (n->varIsFuncRef()) refuseUnit(n, "a function used as a value");
      // An element access carries its array's name inside the nkIndex node, so an nkVar with that
      // name is the whole array used bare.
      if (ctx.fieldJit.jitArrSlot.contains(n->varName()))
        refuseUnit(n, "the array " + n->varName() + " used as a value");
      // NF is settled in this branch and never reaches the special-variable test; slot 0 counts as
      // present.
      if (n->varName() == "NF") {
        if (ctx.fieldJit.jitNFSlot < 0) refuseUnit(n, "NF without its slot");
      } else if (isNimSpecialVar(n->varName())) {
        refuseUnit(n, "the special variable " + n->varName());
      }
      break;
    case nkField:
      // Uses the read generator as the test and drops its text, so a field is accepted exactly
      // when a read can be generated for it.
      if (!jitFieldRead(ctx, n)) refuseUnit(n, "a field without its slot");
      return;  // the index is a literal: nothing below to check
    case nkIndex:
      if (!ctx.fieldJit.jitArrSlot.contains(n->idxArr()))
        refuseUnit(n, "an element of " + n->idxArr() + ", which has no buffer");
      if (n->idxIndices().size() != 1) refuseUnit(n, "an element with several subscripts");
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      // This tests only the target's shape. The walk below still visits the target, so a special
      // variable or an element without a buffer is refused by its own case.
      if (!isUnitTarget(n->incrTarget().get()))
        refuseUnit(n, "an increment of anything but a variable or an element");
      break;
    case nkAssign:
      if (!isUnitTarget(n->asgnTarget().get()))
        refuseUnit(n, "an assignment to anything but a variable or an element");
      if (n->asgnDeclType() || n->asgnFinalDecl()) refuseUnit(n, "a typed assignment");
      break;
    case nkCall:
      if (!n->callIsBuiltin() || !isUnitMathBuiltin(n->callName()) || !n->callArgNames().empty())
        refuseUnit(n, "a call of " + n->callName());
      break;
    default:
      // A node kind not listed above is refused, so a new kind stays out of units until it gets a
      // case here.
      refuseUnit(n, "a construct of kind " + std::to_string(int(n->kind())));
  }
  forEachChild(n, [&](const Node* c) {
    if (c) checkUnitNode(c, ctx);
  });
}

// Records lie one after another, each taking `jitFieldStride` slots. With stride 3 and slot 1,
// record 2 reads element 2 * 3 + 1 = 7.
std::string slotRead(const CodegenCtx& ctx, int64_t slot) {
  return "ombrixJitFields[ombrixJitRecIdx * " + std::to_string(ctx.fieldJit.jitFieldStride) +
         " + " + std::to_string(slot) + "]";
}

}  // namespace

std::vector<const Node*> jitBareCopies(const Node* root) {
  std::vector<const Node*> out;
  if (!root) return out;
  walkPreOrder(root, [&](const Node* n) {
    // A compound assignment such as `x += y` stores an arithmetic result, not a copy of `y`, so
    // only the plain form counts.
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign)
      bareCopySources(n->asgnValue().get(), out);
    if (n->kind() == nkIndex)
      for (const NodeRef& i : n->idxIndices()) bareCopySources(i.get(), out);
    // Returning true keeps the walk descending, so the inner subscript of `a[b[i]]` is collected
    // as well.
    return true;
  });
  return out;
}

void checkJitUnitProgram(const Node* program, const CodegenCtx& ctx) {
  if (program) checkUnitNode(program, ctx);
}

std::optional<std::string> jitNFRead(const CodegenCtx& ctx) {
  if (ctx.fieldJit.jitFieldStride <= 0 || ctx.fieldJit.jitNFSlot < 0) return std::nullopt;
  return slotRead(ctx, ctx.fieldJit.jitNFSlot);
}

std::optional<std::string> jitFieldRead(const CodegenCtx& ctx, const Node* field) {
  if (ctx.fieldJit.jitFieldStride <= 0) return std::nullopt;
  const Node* idx = field->fldExpr().get();
  if (!idx || idx->kind() != nkNumber) return std::nullopt;
  // The index is cut toward zero, so `$2.7` looks up the slot of `$2`.
  const double v = std::trunc(idx->numVal());
  // Written as a negated range so that NaN fails too. The upper limit lies below 2^63, which keeps
  // the int64 cast on the next line defined.
  if (!(v >= 0 && v < 9.2e18)) return std::nullopt;
  auto it = ctx.fieldJit.jitFieldSlot.find(int64_t(v));
  if (it == ctx.fieldJit.jitFieldSlot.end()) return std::nullopt;
  return slotRead(ctx, it->second);
}

}  // namespace ombrix
