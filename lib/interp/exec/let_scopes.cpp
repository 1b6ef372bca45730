// `let` bindings in block scopes (boxed, or native int, float or string as
// the analyses typed them), arena blocks, and the AWK for-in loop over a
// snapshot of the array's keys.
#include "interp/exec/let_scopes.hpp"

#include <string>
#include <vector>

#include "frontend/infer/arena_escape.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/signals_interp.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/system/region.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

enum LetRepr : uint8_t { lrBoxed, lrInt, lrFloat, lrStr };

LetRepr chooseRepr(Interp& in, Node* let) {
  const TypeExpr* t = let->declType().get();
  bool floatKey = in.nativeFloatBindings.contains(fnVarKey("", let->declName()));
  if (!t) {
    if (in.inferredNativeIntLets.contains(let->declName())) return lrInt;
    return floatKey ? lrFloat : lrBoxed;
  }
  if (t->params.empty() && intOrBoolTypeName(t->name)) return lrInt;
  if (t->params.empty() && t->name == "str") return lrStr;
  // A u64 holds digits past a double's: a value, not a native float.
  if (t->params.empty() && isU64TypeName(t->name)) return lrBoxed;
  if (isNumericType(t)) return lrFloat;
  return floatKey ? lrFloat : lrBoxed;
}

bool reportingMode(Node* let) {
  TypeMode m = let->declTypeMode();
  return let->typeModeExplicit && (m == TypeMode::warn || m == TypeMode::fail);
}

std::string locationText(Node* let) {
  return " at line " + std::to_string(let->line) + ", column " + std::to_string(let->col);
}

thread_local NameSet u64LetNames;

// The value of a declared numeric let's initialiser in a reporting mode: a
// collection or a struct, which has no number, is reported as a loss first.
void reportedValue(Interp& in, Node* let, Node* init, std::string_view tname, AwkValue& v) {
  evalExpr(in, init, v);
  reportNoNumberLoss(v, tname, let->declTypeMode() == TypeMode::warn, locationText(let));
}

double reportedNum(Interp& in, Node* let, Node* init, std::string_view tname) {
  AwkValue v;
  reportedValue(in, let, init, tname, v);
  return toNum(v);
}

int64_t letIntValue(Interp& in, Node* let, std::string_view tname) {
  Node* init = let->declInit().get();
  if (tname == "bool") return evalCond(in, init) ? 1 : 0;
  if (reportingMode(let) && init && !numericLiteralValue(init).found && !isIntExpr(in, init)) {
    AwkValue v;
    reportedValue(in, let, init, tname, v);
    const bool wide = tname == "i64" || tname == "int";
    // An integer text past 2^53 fits an i64 whole, though its double would
    // round it unseen: the digits are the value, and nothing is lost.
    int64_t n;
    if (wide && wideIntegerText(v, n)) return n;
    // The binding takes the value the report names: 2^63 saturates to the
    // largest int64, as the message says.
    double x = ombrixCoerceChecked(tname, toNum(v), let->declTypeMode() == TypeMode::warn,
                                   locationText(let));
    return fitIntTypeChecked(saturateToInt(x), tname, true, nodeFile(let), let->line);
  }
  TypeMode m = let->declTypeMode();
  uint8_t wrap = (m == TypeMode::coerce || m == TypeMode::warn) ? 1 : uint8_t(let->overflowMode);
  return evalIntTyped(in, init, tname.empty() ? std::string_view("i64") : tname, wrap);
}

}  // namespace

bool isU64LetName(std::string_view name) {
  return !u64LetNames.empty() && u64LetNames.contains(name);
}

void noteU64Binding(const std::string& name) {
  if (!u64LetNames.contains(name)) u64LetNames.insert(name);
}

LetScopeGuard::LetScopeGuard(Interp& in, bool push) : in_(in), pushed_(push) {
  if (push) {
    in.letScopes.emplace_back();
    in.letScopes.back().reserve(32);
  }
}

LetScopeGuard::~LetScopeGuard() {
  if (pushed_) in_.letScopes.pop_back();
}

void execStmtLet(Interp& in, Node* let, ExecFlow& flow) {
  flow.reset();
  if (in.letScopes.empty()) throw ValueError("let declaration executed without a block scope");
  LetRepr repr = chooseRepr(in, let);
  const TypeExpr* t = let->declType().get();
  std::string_view tname = t ? std::string_view(t->name) : std::string_view();
  Node* init = let->declInit().get();
  CellRef cell;
  switch (repr) {
    case lrInt: {
      int64_t v = letIntValue(in, let, tname);
      cell = newUnsetCell();
      cell->kind = ckScalar;
      storeNativeInt(*cell, v);
      cell->nativeType = Str(tname.empty() ? std::string_view("i64") : tname);
      break;
    }
    case lrFloat: {
      const bool report = reportingMode(let) && t && init && !numericLiteralValue(init).found;
      double x = report ? reportedNum(in, let, init, tname) : evalNum(in, init);
      if (report)
        x = ombrixCoerceChecked(tname, x, let->declTypeMode() == TypeMode::warn, locationText(let));
      else if (tname == "f32")
        x = toNearestFloat(x);
      cell = newUnsetCell();
      cell->kind = ckScalar;
      setCellNativeFloat(*cell, x);
      cell->nativeType = Str(tname.empty() ? std::string_view("f64") : tname);
      break;
    }
    case lrStr: {
      Str s = evalStr(in, init);
      cell = newUnsetCell();
      cell->kind = ckScalar;
      cell->nativeStr = s;
      cell->isNativeStr = true;
      cell->word = wordOfSmallInt(0);
      break;
    }
    case lrBoxed: {
      AwkValue v;
      const bool u64 = t && isU64TypeName(t->name);
      if (init && !(u64 && setU64LiteralValue(v, init))) evalExpr(in, init, v);
      if (u64) {
        if (!u64LetNames.contains(let->declName())) u64LetNames.insert(let->declName());
        // A number literal was judged when the program was read.
        if (reportingMode(let) && !isIntExpr(in, init) && !numericLiteralValue(init).found) {
          // A collection or a struct has no number: a loss, as for any
          // declared number.
          reportNoNumberLoss(v, tname, let->declTypeMode() == TypeMode::warn, locationText(let));
          v = ombrixCoerceValueChecked(tname, v, let->declTypeMode() == TypeMode::warn,
                                       locationText(let));
        } else
          v = ombrixCoerceValue(tname, v);
      } else if (t && isNumericType(t)) {
        double x = toNum(v);
        if (reportingMode(let) && !isIntExpr(in, init)) {
          reportNoNumberLoss(v, tname, let->declTypeMode() == TypeMode::warn, locationText(let));
          x = ombrixCoerceChecked(tname, x, let->declTypeMode() == TypeMode::warn,
                                  locationText(let));
        } else
          x = ombrixCoerceNumeric(tname, x);
        v = newAwkValueNum(x);
      } else if (t && isBytesTypeName(t->name) &&
                 !(init && init->kind() == nkSlice && v.extKind == vekBytes)) {
        // A slice keeps its view of the buffer; anything else is a fresh copy.
        v = bytesCtorValue(v);
      } else if (t && isCollectionTypeExpr(t) && v.extKind == vekCollection) {
        v = tagDeclaredCollection(in, *t, let->declTypeMode(), v);
      }
      cell = newScalarCell(v, false);
      break;
    }
  }
  if (let->declFrozen()) {
    bool boxedRef = false;
    if (repr == lrBoxed) {
      AwkValue v = cellGetValue(*cell);
      boxedRef = v.extRef != nullptr;
      freezeValueDeep(v);
    }
    // A native binding is frozen like a boxed scalar: reassigning it fails.
    if (!boxedRef) cell->frozen = true;
  }
  in.letScopes.back().put(let->declName(), std::move(cell));
}

void execArenaBlock(Interp& in, Node* block, ExecFlow& flow) {
  flow.reset();
  // Declared first so it runs last: the let scope is popped and the owned
  // bindings are reset before the region rewinds, on every path out.
  struct RegionMark {
    int64_t mark = regionEnter(-1);
    ~RegionMark() { regionLeave(mark); }
  } region;
  struct OwnedReset {
    Interp& in;
    Node* block;
    ~OwnedReset() {
      for (const std::string& name : block->blkArenaOwned()) {
        // Lets die with their scope; only the synthesized temporaries the
        // analysis found used inside the block alone are cleared here.
        if (!isTempName(name)) continue;
        Cell* c = lookupCellBorrowed(in, name);
        if (!c) continue;
        if (c->kind == ckCollection ||
            (c->kind == ckScalar && !c->isNativeInt && !c->isNativeFloat))
          destroyCell(*c);
      }
    }
  } reset{in, block};
  LetScopeGuard scope(in, block->blkHasLet());
  for (const NodeRef& s : block->blkStmts()) {
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    execStmt(in, s.get(), flow);
    if (flow.kind != ckNone) return;
  }
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
}

bool forInKeyHoistable(Node* stmt) {
  int64_t cached = stmt->fiKeyHoist().load();
  if (cached != 0) return cached > 0;
  const std::string& var = stmt->fiVar();
  bool ok = !(isSpecialVarName(var) || var == "ENVIRON" || var == "ARGV");
  if (ok) {
    std::vector<Node*> work{stmt->fiBody().get()};
    while (ok && !work.empty()) {
      Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      NodeKind k = n->kind();
      if ((k == nkLet || k == nkLocal || k == nkStatic) &&
          (n->declName() == var || n->declOriginalName() == var)) {
        ok = false;
        break;
      }
      forEachChild(n, [&work](Node* c) { work.push_back(c); });
    }
  }
  stmt->fiKeyHoist().store(ok ? 1 : -1);
  return ok;
}

void execStmtForIn(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  Cell* arrCell = statementArrayCell(in, stmt->fiArr(), stmt->fiSlot());
  std::vector<Str> keys;
  if (RtObject* coll = cellIndexCollection(*arrCell)) {
    keys = collectionLoopKeys(coll);
  } else {
    promoteToArray(*arrCell);
    const int64_t count =
        arrCell->kind == ckIntArray ? arrCell->intArr->len() : arrCell->arr->len();
    if (in.loopHook.fn && in.loopHook(in, stmt, count)) {
      if (in.loopReturnPending) {
        flow = std::move(in.loopReturnFlow);
        in.loopReturnPending = false;
        in.loopReturnFlow = ExecFlow();
      }
      return;
    }
    // The snapshot: an integer array yields every dense index in ascending
    // order (each is an element), then its other keys in insertion order.
    keys.reserve(size_t(count));
    int64_t cursor = 0;
    Str k;
    if (arrCell->kind == ckIntArray) {
      Ref<AwkIntArray> arr = arrCell->intArr;
      while (arr->nextKeyLive(cursor, k)) keys.push_back(k);
    } else {
      Ref<AwkArray> arr = arrCell->arr;
      while (arr->nextKeyLive(cursor, k)) keys.push_back(k);
    }
  }
  if (keys.empty()) return;
  CellRef varCell;
  NodeRef varNode;
  if (forInKeyHoistable(stmt)) {
    CacheCell<int64_t> noCache;
    varCell = CellRef(statementArrayCell(in, stmt->fiVar(), noCache));
    promoteToScalar(*varCell);
    // A native integer (a typed binding or parameter) takes each key as an
    // assignment would: fitted to its type.
    if (varCell->isNativeInt) varCell = CellRef();
  }
  if (!varCell) {
    varNode = newVar(stmt->fiVar(), stmt->line, stmt->col, stmt->srcFile);
    varNode->overflowMode = stmt->overflowMode;
  }
  Node* body = stmt->fiBody().get();
  ExecFlow bf;
  for (const Str& key : keys) {
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    if (varCell) {
      if (varCell->frozen)
        throw ValueError("ombrix: cannot reassign frozen scalar '" + shownName(stmt->fiVar()) +
                         "' (slot is immutable)");
      cellSetValue(*varCell, newAwkValue(key));
    } else {
      assignLvalue(in, varNode.get(), newAwkValue(key));
    }
    execStmt(in, body, bf);
    if (bf.kind == ckBreak) return;
    if (isLeavingFlow(bf.kind)) {
      flow = std::move(bf);
      return;
    }
  }
}

}  // namespace ombrix
