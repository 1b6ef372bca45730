// Eligibility of chunks and syntax trees for units, and the loop analyses
// the loop hook asks before it builds a loop unit. Nothing here runs the
// program's code: throw-away chunks are compiled and released.
#include "interp/jit/jit_eligible.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "interp/exec/interp.hpp"
#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/vm/vm_compile.hpp"
#include "runtime/text/fields.hpp"

namespace ombrix {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The builtins a unit may call. isUnitMath below holds the same names for walkFieldUse, so the two
// lists must agree: a name added only here would still have its field arguments refused by
// collectFieldUse.
bool isMathName(const std::string& n) {
  return n == "sin" || n == "cos" || n == "atan2" || n == "exp" || n == "log" || n == "sqrt" ||
         n == "int";
}

bool isLoopKind(NodeKind k) {
  return k == nkWhile || k == nkDoWhile || k == nkForC || k == nkForIn;
}

// An operand outside the constant pool gives null, and the callers take null as a refusal or skip
// it, so a bad index never reaches a node access.
const Node* constAt(const VmChunk& chunk, int64_t i) {
  return i >= 0 && size_t(i) < chunk.consts.size() ? chunk.consts[size_t(i)].get() : nullptr;
}

std::string joinComma(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
  return s;
}

// The VM tests a condition it cannot put on its number stack (an array
// element, a variable that may hold text) by the tree walker's truth rules.
// Inside a unit every value is a number (text never crosses: a variable or
// element holding it keeps the code on tier 1), and a number's truth is
// its being non-zero: such a test is the unit's own comparison with 0.
// Regex matches, fields, strings and other calls keep their own rules.
bool numericTruthTest(const Node* cond) {
  // A missing condition is refused. Once ok turns false it stays false, since the accepting cases
  // can only keep or clear it.
  bool ok = cond != nullptr;
  walkPreOrder(cond, [&](const Node* n) {
    switch (n->kind()) {
      case nkNumber:
      case nkVar:
      case nkIndex:
      case nkUnary:
      case nkTernary:
        break;
      case nkBinary:
        // These operators are refused here because jitBinaryText raises CEmitJitUnsupported for
        // bit operators.
        ok = ok && n->binOp() != boBitAnd && n->binOp() != boBitOr;
        break;
      case nkCall:
        ok = ok && n->callIsBuiltin() && isMathName(n->callName());
        break;
      // Node kinds not listed above refuse the whole test, so a new kind stays out of units until
      // it is added here.
      default:
        ok = false;
    }
    return ok;
  });
  return ok;
}

// The VM leaves a plain store into a native-integer global to the tree
// walker. A unit stores the number and its commit gives the run up when
// the slot cannot take it (a fraction, past 2^53), so tier 1 does what it
// always does with such a store.
bool nativeIntStore(const Node* n, const VmChunk& chunk) {
  // Takes n = i * 2 when n is in nativeHandled. A compound store such as n += 2, a store that
  // declares a type, or a value with side effects is refused.
  if (!n || n->kind() != nkAssign || n->asgnOp() != aoAssign || n->asgnDeclType()) return false;
  const Node* t = n->asgnTarget().get();
  return t && t->kind() == nkVar && contains(chunk.nativeHandled, t->varName()) &&
         numericTruthTest(n->asgnValue().get()) && !jitHasEffect(n->asgnValue().get());
}

}  // namespace

bool jitNamesSpecial(const std::vector<std::string>& names) {
  static const char* const kSpecial[] = {"NR",       "FNR",   "NF",       "RSTART",  "RLENGTH",
                                         "ARGC",     "ARGV",  "ENVIRON",  "FS",      "OFS",
                                         "ORS",      "RS",    "SUBSEP",   "CONVFMT", "OFMT",
                                         "FILENAME", "ERRNO", "PROCINFO", "RT",      "IGNORECASE"};
  for (const std::string& n : names)
    for (const char* s : kSpecial)
      if (n == s) return true;
  return false;
}

// One name that fails refuses the chunk. An empty nativeHandled gives true without looking at the
// let scopes, which is why jitEligible tests for emptiness itself.
bool jitInferredIntsOnly(const VmChunk& chunk, const Interp& in) {
  for (const std::string& n : chunk.nativeHandled)
    if (!isInferredIntGlobal(in, n) || in.nativeIntTypes.contains(n) || !in.letScopes.empty())
      return false;
  return true;
}

// A single pass over the opcodes against a list of permitted ones; the first refusal ends it. The
// flags widen the list: allowFields for field and NF loads, allowArrays for element access, fnMode
// for integer parameters. Without `in`, a chunk with native-integer names is refused.
bool jitEligible(const VmChunk& chunk, bool allowFields, bool allowArrays, bool fnMode,
                 const Interp* in) {
  // Outside function mode a chunk needs at least one scalar slot, so a loop that names only arrays
  // is refused too.
  if (chunk.varNames.empty() && !fnMode) return false;
  // False as well when the chunk has no native names at all, so the opEvalNode and native-integer
  // cases below then refuse. Function mode never accepts native-integer names.
  const bool inferredInts =
      !chunk.nativeHandled.empty() && in && !fnMode && jitInferredIntsOnly(chunk, *in);
  if (!chunk.nativeHandled.empty() && !inferredInts) {
    jitTraceDebug("[JIT DEBUG] jitEligible rejected native-int binding: " +
                  joinComma(chunk.nativeHandled));
    return false;
  }
  for (const VmInstr& I : chunk.code) {
    switch (I.op) {
      case opLoadVar:
      case opStoreVar:
      case opCompoundVar:
      case opBinaryNum:
      case opNeg:
      case opPos:
      case opNot:
      case opCompare:
      case opJump:
      case opJumpIfFalsy:
      case opJumpIfTruthy:
      case opPop:
      case opPostVar:
      case opReturn:
      case opCompoundVarNumFast:
      case opConstNum:
      case opLoadVarNum:
      case opBinaryNumFast:
      case opNegNum:
      case opCompareNumFast:
      case opJumpIfNumCmpFalsy:
      case opJumpIfCmpFalsy:
      case opStoreVarNum:
      case opHalt:
        break;
      // The operand is a whole tree node left to the tree walker. The one shape a unit can take
      // over is a plain numeric store into an inferred integer global.
      case opEvalNode:
        if (!inferredInts || !nativeIntStore(constAt(chunk, I.target), chunk)) {
          jitTraceDebug("[JIT DEBUG] jitEligible rejected op: " + std::string(opcodeName(I.op)));
          return false;
        }
        break;
      case opNativeIntCompound:
      case opNativeIntPost:
        if (!inferredInts) {
          jitTraceDebug("[JIT DEBUG] jitEligible rejected op: " + std::string(opcodeName(I.op)));
          return false;
        }
        break;
      // The operand is the condition's tree node, not a slot; it passes when its truth can be
      // computed as a comparison with 0.
      case opMatch:
        if (!numericTruthTest(constAt(chunk, I.target))) {
          jitTraceDebug("[JIT DEBUG] jitEligible rejected op: " + std::string(opcodeName(I.op)));
          return false;
        }
        break;
      // The pool holds nodes of other kinds too, and a unit's slots are numbers, so the kind has
      // to be checked: 3 passes, "abc" does not.
      case opConst: {
        const Node* c = constAt(chunk, I.target);
        if (!c || c->kind() != nkNumber) {
          jitTraceDebug("[JIT DEBUG] jitEligible rejected non-numeric opConst");
          return false;
        }
        break;
      }
      case opPrint:
      case opPrintf:
        jitTraceDebug(
            "[JIT DEBUG] jitEligible rejected print/printf (I/O is not marshallable and not "
            "undoable)");
        return false;
      // loopJitCandidate asks first with allowArrays false, so a loop with arrays is turned away
      // here and then tried again through loopArrayJit, which passes true.
      case opLoadArr:
      case opStoreArr:
      case opCompoundArr:
      case opPostArr:
      case opLoadArrNumByVar:
        if (!allowArrays) return false;
        break;
      case opLoadField:
      case opLoadNF:
        if (!allowFields) return false;
        break;
      // A constant that is not a call leaves the name empty, which isMathName refuses.
      case opCallBuiltin: {
        const Node* c = constAt(chunk, I.target);
        std::string name = c && c->kind() == nkCall ? c->callName() : "";
        if (!isMathName(name)) {
          jitTraceDebug("[JIT DEBUG] jitEligible rejected callBuiltin: " + name);
          return false;
        }
        break;
      }
      // Integer parameters exist for function code, so these opcodes need fnMode; the group after
      // this one also touches arrays and needs both flags.
      case opLoadIntParam:
      case opLoadIntParamI:
      case opLoadIntParamNum:
      case opConstInt:
      case opIntArith:
      case opClampInt:
      case opAssignIntParam:
      case opIncrIntParam:
      case opJumpIfIntParamCmpFalsy:
      case opJumpIfIntParamConstCmpFalsy:
      case opEvalInt:
        if (!fnMode) return false;
        break;
      case opLoadArrIntParam:
      case opStoreArrIntParam:
      case opAssignIntParamArr:
      case opAssignIntParamArrK:
      case opStoreArrIntParamVar:
      case opCopyArrIntParam:
        if (!fnMode || !allowArrays) return false;
        break;
      // Unlisted opcodes are refused. An opcode added to the VM keeps its chunks on tier 1 until
      // it is listed above, which should wait until the emitter can express what it does.
      default:
        jitTraceDebug("[JIT DEBUG] jitEligible rejected op: " + std::string(opcodeName(I.op)));
        return false;
    }
  }
  return true;
}

// Gives one flag per entry of varNames, in the same order. With varNames {i, n} and a body whose
// one store is n = i * 2, the result is {false, true}.
std::vector<bool> chunkWrittenMask(const VmChunk& chunk) {
  std::vector<bool> m(chunk.varNames.size(), false);
  for (const VmInstr& I : chunk.code) {
    // Opcodes whose target is a scalar slot they store into. A new storing opcode must be added
    // here, or its slot would be reported as unwritten.
    if (I.op == opStoreVar || I.op == opCompoundVar || I.op == opPostVar ||
        I.op == opCompoundVarNumFast || I.op == opStoreVarNum || I.op == opNativeIntCompound ||
        I.op == opNativeIntPost || I.op == opStoreNativeIntVal) {
      if (I.target >= 0 && size_t(I.target) < m.size()) m[size_t(I.target)] = true;
    }
    // A store the tree walker makes for the chunk writes its variable too.
    if (I.op == opEvalNode) {
      const Node* n = constAt(chunk, I.target);
      if (n && n->kind() == nkAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar) {
        const std::string& name = n->asgnTarget()->varName();
        // The tree node carries a name and no slot number, so the slot is found by comparing
        // names.
        for (size_t i = 0; i < chunk.varNames.size(); ++i)
          if (chunk.varNames[i] == name) m[i] = true;
      }
    }
  }
  return m;
}

// True when the action, compared by address, belongs to an unnamed rule without a condition and no
// other main rule exists. BEGIN and END rules and items that are not rules don't count. BEGIN
// {...} {A} END {...} gives true for A; adding /x/ {...} gives false.
bool isSoleMainRule(const Node* program, const Node* action) {
  if (!program || program->kind() != nkProgram) return false;
  bool found = false;
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkRule) continue;
    const Node* pat = it->rulePattern().get();
    if (pat && (pat->kind() == nkPatBegin || pat->kind() == nkPatEnd)) continue;
    if (it->ruleAction().get() == action && (!pat || pat->kind() == nkPatAlways) &&
        it->ruleName().empty()) {
      found = true;
      continue;
    }
    return false;
  }
  return found;
}

// Judges the top node alone: a[i + 1] passes, a[b[i]] and a[int(x)] don't. In a[b[i] + 1] the sum
// passes, and the walk in collectLoopArrays reaches b[i] as a node of its own.
bool isSimpleSubscriptKind(const Node* n) {
  if (!n) return false;
  NodeKind k = n->kind();
  return k == nkNumber || k == nkVar || k == nkBinary || k == nkUnary;
}

// Names come in order of first sight, without duplicates. After a refusal, names still holds what
// was gathered so far, which loopArrayJit prints in its trace, so callers must look at ok before
// using it.
LoopArrays collectLoopArrays(const Node* loop) {
  LoopArrays r;
  bool ok = true;
  walkPreOrder(loop, [&](const Node* n) {
    if (!ok) return false;
    // For a store or an increment the target is examined at its parent node, so in a[i] = b[i] the
    // array a is listed before b.
    const Node* look = n;
    if (n->kind() == nkAssign)
      look = n->asgnTarget().get();
    else if (n->kind() == nkPreIncr || n->kind() == nkPreDecr || n->kind() == nkPostIncr ||
             n->kind() == nkPostDecr)
      look = n->incrTarget().get();
    if (look && look->kind() == nkIndex) {
      if (!contains(r.names, look->idxArr())) r.names.push_back(look->idxArr());
      // Tested after the push: eight arrays pass and a ninth distinct name refuses the loop.
      if (r.names.size() > 8) ok = false;
      // A subscript list such as a[i, j] has two entries and is refused.
      if (look->idxIndices().size() != 1 || !isSimpleSubscriptKind(look->idxIndices()[0].get()))
        ok = false;
    }
    return ok;
  });
  // A loop without arrays is not ok either; it belongs to the scalar route.
  r.ok = ok && !r.names.empty();
  return r;
}

// Returns the loops around the target, outermost first and without the target itself. For a while
// W holding a for F that holds the target, the result is {W, F}. A null argument or a target
// outside the tree gives an empty list, the same as a target with no loop around it.
std::vector<const Node*> enclosingLoops(const Node* root, const Node* target) {
  std::vector<const Node*> chain, result;
  bool found = false;
  auto dfs = [&](auto& self, const Node* n) -> void {
    if (!n || found) return;
    // Tested before the push below, which keeps a target that is itself a loop out of its own
    // chain.
    if (n == target) {
      result = chain;
      found = true;
      return;
    }
    const bool loop = isLoopKind(n->kind());
    if (loop) chain.push_back(n);
    forEachChild(n, [&](const Node* c) { self(self, c); });
    if (loop) chain.pop_back();
  };
  if (root && target) dfs(dfs, root);
  return result;
}

// Runs the cheap count check first, then the opcode scan, then the tree walk, and cross-checks the
// two views of the loop. The result is the list of array names, or nullopt when the loop can't
// have an array unit.
std::optional<std::vector<std::string>> loopArrayJit(const VmChunk& chunk, const Node* loop,
                                                     bool inFunction, const Interp* in) {
  size_t n = chunk.arrNames.size();
  if (n == 0) return std::nullopt;
  if (n > 8) {
    jitTraceDebug("[JIT DEBUG] loopArrayJit: " + std::to_string(n) + " arrays exceeds 8");
    return std::nullopt;
  }
  if (!jitEligible(chunk, false, true, inFunction, in)) return std::nullopt;
  LoopArrays la = collectLoopArrays(loop);
  bool ok = la.ok;
  // Each array the chunk uses must also have been seen, and its subscript checked, by the tree
  // walk; otherwise an access could escape the subscript rule.
  for (const std::string& a : chunk.arrNames)
    if (!contains(la.names, a)) ok = false;
  if (!ok) {
    jitTraceDebug("[JIT DEBUG] loopArrayJit line=" + std::to_string(loop->line) +
                  ": array analysis declined (ast=" + jitNameList(la.names) + " ok=" +
                  (la.ok ? "true" : "false") + " chunk=" + jitNameList(chunk.arrNames) + ")");
    return std::nullopt;
  }
  // A name used both as an array and as a scalar slot is ambiguous for the unit, so the loop is
  // declined.
  for (const std::string& a : la.names)
    if (contains(chunk.varNames, a)) {
      jitTraceDebug("[JIT DEBUG] loopArrayJit line=" + std::to_string(loop->line) +
                    ": array/scalar name mismatch: " + a);
      return std::nullopt;
    }
  // The order is that of the tree walk, not of chunk.arrNames, so buffers have to be matched to
  // arrays by this list.
  return la.names;
}

// Compiles a chunk just to judge it. The scalar test comes first, and a loop that fails it gets a
// second try with arrays allowed.
bool loopJitCandidate(Interp& in, Node* loop, bool inFunction) {
  VmChunkRef chunk = compileLoopChunk(in, loop);
  // The flag has to be tested here because jitEligible accepts opReturn and would let such a chunk
  // through.
  if (!chunk || chunk->loopReturns) return false;
  if (jitEligible(*chunk, false, false, inFunction, &in)) return true;
  return loopArrayJit(*chunk, loop, inFunction, &in).has_value();
}

// Picks the loop of a nest that gets the unit. If the outer loop prints and the inner one only
// computes, the outer one is refused and the inner one is returned. Null means that no loop tried
// qualifies.
const Node* findJitNestRoot(Interp& in, const Node* program, Node* loop, bool inFunction) {
  if (!program || !loop) return nullptr;
  // The chain runs from the outside in, so the first candidate covers the largest part of the
  // nest. For-in loops around the given loop are passed over.
  for (const Node* e : enclosingLoops(program, loop))
    if (e->kind() != nkForIn && loopJitCandidate(in, const_cast<Node*>(e), inFunction)) return e;
  return loopJitCandidate(in, loop, inFunction) ? loop : nullptr;
}

// names and written are parallel lists. Names keep their order of first use, whether that use is a
// read or a write.
IntLocalUse collectIntLocals(const Node* loop) {
  IntLocalUse u;
  auto record = [&](const std::string& name, bool write) {
    for (size_t i = 0; i < u.names.size(); ++i)
      if (u.names[i] == name) {
        // A write turns the flag on and a later read never clears it: for i++ the increment
        // records a write, and meeting i as a plain variable afterwards changes nothing.
        if (write) u.written[i] = true;
        return;
      }
    u.names.push_back(name);
    u.written.push_back(write);
  };
  walkPreOrder(loop, [&](const Node* n) {
    NodeKind k = n->kind();
    if ((k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr) &&
        n->incrIsIntTarget() && n->incrTarget() && n->incrTarget()->kind() == nkVar)
      record(n->incrTarget()->varName(), true);
    else if (k == nkAssign && n->asgnIsIntTarget() && n->asgnTarget() &&
             n->asgnTarget()->kind() == nkVar)
      record(n->asgnTarget()->varName(), true);
    else if (k == nkVar && n->varIsIntParam())
      record(n->varName(), false);
    return true;
  });
  return u;
}

bool loopHasInnerLoop(const Node* loop) {
  bool found = false;
  walkPreOrder(loop, [&](const Node* n) {
    if (found) return false;
    // The walk visits the loop itself too, so it must be excluded or each loop would seem to hold
    // an inner one.
    if (n != loop && isLoopKind(n->kind())) found = true;
    return !found;
  });
  return found;
}

// A C-style for loop is rebuilt without its initialiser, sharing condition, step and body with the
// original. The unit thus starts at the condition, and the loop variable must already be set when
// it is entered; running the initialiser again would restart the count. Other loops are used as
// they are.
NodeRef loopUnitNode(Node* loop) {
  if (loop->kind() != nkForC) return NodeRef(loop);
  return newForC(nullptr, loop->fcCond(), loop->fcPost(), loop->fcBody(), loop->line, loop->col);
}

// Recognises for (i = 0; i < n; i++) a[i] = value and reports the array, the bound's name and the
// loop variable. The match is on shape alone: the stored value is not examined.
PreallocPattern detectPrealloc(const Node* loop, const std::vector<std::string>& arrNames,
                               const std::vector<std::string>& varNames) {
  // p is filled in step by step, so each mismatch returns the untouched none; an empty arr then
  // means no match.
  PreallocPattern none, p;
  if (!loop || loop->kind() != nkForC || !loop->fcInit() || !loop->fcCond() || !loop->fcPost() ||
      !loop->fcBody())
    return none;
  // Peels a block of one statement and then an expression statement, so both wrapped and bare
  // forms compare alike.
  auto unwrap = [](const Node* n) -> const Node* {
    if (n && n->kind() == nkBlock && n->blkStmts().size() == 1) n = n->blkStmts()[0].get();
    if (n && n->kind() == nkExprStmt) n = n->esExpr().get();
    return n;
  };
  auto isVar = [](const Node* n, const std::string& name) {
    return n && n->kind() == nkVar && n->varName() == name;
  };
  auto isNum = [](const Node* n, double v) {
    return n && n->kind() == nkNumber && n->numVal() == v;
  };
  const Node* init = unwrap(loop->fcInit().get());
  if (!init || init->kind() != nkAssign || init->asgnOp() != aoAssign || !init->asgnTarget() ||
      init->asgnTarget()->kind() != nkVar)
    return none;
  std::string i = init->asgnTarget()->varName();
  // Another start value is still a match, just with initZero false; the caller has to look at the
  // flag before it counts elements from 0.
  p.initZero = isNum(init->asgnValue().get(), 0);
  const Node* c = loop->fcCond().get();
  // The bound must be a variable with a slot in varNames, on the right side; i < 100 and n > i are
  // not matched.
  if (c->kind() != nkBinary || (c->binOp() != boLt && c->binOp() != boLe) ||
      !isVar(c->binL().get(), i) || !c->binR() || c->binR()->kind() != nkVar ||
      !contains(varNames, c->binR()->varName()))
    return none;
  p.bound = c->binR()->varName();
  // Starting from 0 with n = 10, i < n touches 10 elements and i <= n touches 11.
  p.inclusive = c->binOp() == boLe;
  const Node* s = unwrap(loop->fcPost().get());
  // The accepted steps are i++, ++i, i += 1 and i = i + 1. The last is matched in that operand
  // order, so 1 + i is not recognised.
  bool step = false;
  if (s && (s->kind() == nkPreIncr || s->kind() == nkPostIncr) && isVar(s->incrTarget().get(), i))
    step = true;
  if (s && s->kind() == nkAssign && isVar(s->asgnTarget().get(), i)) {
    if (s->asgnOp() == aoAdd && isNum(s->asgnValue().get(), 1)) step = true;
    const Node* v = s->asgnValue().get();
    if (s->asgnOp() == aoAssign && v && v->kind() == nkBinary && v->binOp() == boAdd &&
        isVar(v->binL().get(), i) && isNum(v->binR().get(), 1))
      step = true;
  }
  if (!step) return none;
  const Node* body = loop->fcBody().get();
  if (body->kind() == nkBlock) {
    // A second statement could change the bound, the index or the array, so the body must be a
    // single store.
    if (body->blkStmts().size() != 1 || body->blkArena()) return none;
    body = body->blkStmts()[0].get();
  }
  if (body && body->kind() == nkExprStmt) body = body->esExpr().get();
  if (!body || body->kind() != nkAssign || body->asgnOp() != aoAssign) return none;
  const Node* t = body->asgnTarget().get();
  // The subscript must be the loop variable itself; a[i + 1] would reach a different range than
  // the bound tells.
  if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1 ||
      !contains(arrNames, t->idxArr()) || !isVar(t->idxIndices()[0].get(), i))
    return none;
  p.arr = t->idxArr();
  p.var = i;
  return p;
}

// Looks at the targets of assignments and increments; reading an element of the array does not
// count.
bool writesArray(const Node* loop, const std::string& name) {
  bool found = false;
  walkPreOrder(loop, [&](const Node* n) {
    if (found) return false;
    const Node* t = nullptr;
    if (n->kind() == nkAssign)
      t = n->asgnTarget().get();
    else if (n->kind() == nkPreIncr || n->kind() == nkPreDecr || n->kind() == nkPostIncr ||
             n->kind() == nkPostDecr)
      t = n->incrTarget().get();
    if (t && t->kind() == nkIndex && t->idxArr() == name) found = true;
    return !found;
  });
  return found;
}

namespace {

bool isUnitMath(std::string_view name) {
  for (std::string_view m : {"sin", "cos", "atan2", "exp", "log", "sqrt", "int"})
    if (name == m) return true;
  return false;
}

bool isFieldNode(const Node* n) { return n && n->kind() == nkField; }

// The walk stops at the first use a float64 field slot could not stand for.
void walkFieldUse(const Node* n, bool numeric, FieldUse& u) {
  if (!n || !u.ok) return;
  auto children = [&](bool ctx) {
    forEachChild(n, [&](const Node* c) { walkFieldUse(c, ctx, u); });
  };
  switch (n->kind()) {
    case nkField: {
      const Node* e = n->fldExpr().get();
      const double v = e && e->kind() == nkNumber ? e->numVal() : 0.0;
      // Written as !(v > 0) so that NaN is refused along with $0 and negative numbers. A fraction
      // such as $1.5 fails the trunc test, and the upper limit is checked before v is converted to
      // an integer.
      if (!numeric || !e || e->kind() != nkNumber || !(v > 0) || v != std::trunc(v) ||
          v > double(kMaxFieldNumber)) {
        u.ok = false;
        return;
      }
      // A repeated field is listed once: $2 + $1 * $2 gives {2, 1}.
      if (std::find(u.nums.begin(), u.nums.end(), int64_t(v)) == u.nums.end())
        u.nums.push_back(int64_t(v));
      return;
    }
    case nkVar:
      if (n->varName() == "NF") u.usesNF = true;
      return;
    case nkAssign:
      if (isFieldNode(n->asgnTarget().get())) {
        u.ok = false;
        return;
      }
      // A subscript is text in AWK, so the target is walked as non-numeric and a[$1] = 1 is
      // refused.
      walkFieldUse(n->asgnTarget().get(), false, u);
      // A plain x = $1 would copy the field's text along with its number and is refused; x += $1
      // takes just the number.
      walkFieldUse(n->asgnValue().get(), n->asgnOp() != aoAssign, u);
      return;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      if (isFieldNode(n->incrTarget().get())) {
        u.ok = false;
        return;
      }
      children(false);
      return;
    case nkBinary: {
      const BinOp op = n->binOp();
      // Arithmetic forces its operands to numbers. Comparisons don't: AWK may compare $1 < $2 as
      // text, depending on what the fields hold, so fields there are refused, as they are in
      // concatenation.
      children(op == boAdd || op == boSub || op == boMul || op == boDiv || op == boMod ||
               op == boPow);
      return;
    }
    case nkUnary:
      // The sign operators take a number; !$1 tests truth, which for a field can depend on its
      // text.
      children(n->unOp() == uoNeg || n->unOp() == uoPos);
      return;
    case nkTernary:
      walkFieldUse(n->ternCond().get(), false, u);
      // The chosen branch becomes the value of the whole expression and inherits its context: x +=
      // c ? $1 : $2 is fine, x = c ? $1 : $2 is not.
      walkFieldUse(n->ternThen().get(), numeric, u);
      walkFieldUse(n->ternElse().get(), numeric, u);
      return;
    case nkCall: {
      // Arguments of the maths builtins are taken as numbers; a user function or another builtin
      // could see the text.
      const bool math = n->callIsBuiltin() && isUnitMath(n->callName());
      for (const NodeRef& a : n->callArgs()) walkFieldUse(a.get(), math, u);
      return;
    }
    default:
      children(false);
  }
}

}  // namespace

FieldUse collectFieldUse(const Node* action) {
  FieldUse u;
  // ok starts out false in the struct and the walk returns at once while it is false, so it must
  // be set before the call.
  u.ok = true;
  walkFieldUse(action, false, u);
  // An action that reads neither a field nor NF has no use for a record unit and is reported as
  // not ok.
  u.ok = u.ok && (!u.nums.empty() || u.usesNF);
  return u;
}

}  // namespace ombrix
