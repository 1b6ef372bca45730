// The Vec built-ins: thin bindings of the vector module's operations with
// their arguments evaluated left to right. `_vec_load` and `_vec_store` look
// at how a plain variable argument is stored, so the array forms read and
// write the variable's own integer or AWK array.
#include "interp/builtins_vec.hpp"

#include "frontend/node.hpp"
#include "interp/builtin_dispatch.hpp"
#include "interp/cells.hpp"
#include "interp/interp.hpp"
#include "runtime/vec_loadstore.hpp"
#include "runtime/vec_ops.hpp"
#include "runtime/vec_values.hpp"

namespace ombrix {

namespace {

using Vec1 = AwkValue (*)(const AwkValue&);
using Vec2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using Vec3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);

// vsLoad and vsStore rows have no function pointer; they go to runLoad and runStore, which must
// inspect an argument before evaluating it.
enum VecShape : uint8_t { vsOne, vsTwo, vsThree, vsLoad, vsStore };

// The pointer that matches the shape must be set, as runVecBuiltin calls it without a null check.
struct VecRow {
  std::string_view name;
  VecShape shape;
  Vec1 f1;
  Vec2 f2;
  Vec3 f3;
};

// A row's position is its operation number, so "_vec_lane" is 3; inserting a row renumbers the
// ones after it.
constexpr VecRow kVecRows[] = {
    {"_vec_splat", vsThree, nullptr, nullptr, rtVecSplat},
    {"_vec_expect", vsThree, nullptr, nullptr, rtVecExpect},
    {"_vec_with", vsThree, nullptr, nullptr, rtVecWith},
    {"_vec_lane", vsTwo, nullptr, rtVecLane, nullptr},
    {"_vec_lanes", vsOne, rtVecLanes, nullptr, nullptr},
    {"_vec_bin", vsThree, nullptr, nullptr, rtVecBin},
    {"_vec_cmp", vsThree, nullptr, nullptr, rtVecCmp},
    {"_vec_un", vsTwo, nullptr, rtVecUn, nullptr},
    {"_vec_select", vsThree, nullptr, nullptr, rtVecSelect},
    {"_vec_reduce", vsTwo, nullptr, rtVecReduce, nullptr},
    {"_vec_load", vsLoad, nullptr, nullptr, nullptr},
    {"_vec_store", vsStore, nullptr, nullptr, nullptr},
};

AwkValue arg(Interp& in, Node* call, size_t i) {
  AwkValue v;
  evalExpr(in, builtinArg(call, i), v);
  return v;
}

// The cell of a plain variable argument that is not an integer parameter;
// nil for any other expression.
CellRef arrayArgCell(Interp& in, Node* a) {
  if (!a || a->kind() != nkVar || a->varIsIntParam() || a->varIsBuiltinScalar()) return nullptr;
  return resolveVarCellRef(in, a);
}

// The element and lane arguments are evaluated before the source variable's cell is looked up, so
// the lookup sees whatever storage they leave behind.
void runLoad(Interp& in, Node* call, AwkValue& result) {
  AwkValue elem = arg(in, call, 0);
  AwkValue lanes = arg(in, call, 1);
  Node* src = builtinArg(call, 2);
  if (CellRef c = arrayArgCell(in, src)) {
    // Both kind and pointer are tested: a cell marked as an array but holding none falls through
    // to the general path.
    if (c->kind == ckIntArray && c->intArr) {
      result = rtVecLoad(elem, lanes, c->intArr.get(), arg(in, call, 3));
      return;
    }
    if (c->kind == ckArray && c->arr) {
      result = rtVecLoad(elem, lanes, c->arr.get(), arg(in, call, 3));
      return;
    }
  }
  // Reached when the source is not a variable holding an array. The branches above pass the array
  // itself and do not evaluate argument 2 as a value.
  AwkValue s = arg(in, call, 2);
  result = rtVecLoad(elem, lanes, s, arg(in, call, 3));
}

void runStore(Interp& in, Node* call, AwkValue& result) {
  Node* dst = builtinArg(call, 0);
  if (CellRef c = arrayArgCell(in, dst)) {
    if (c->kind == ckIntArray && c->intArr) {
      // The program writes the value before the position, while rtVecStore takes the position
      // first. The local keeps evaluation in program order.
      AwkValue v = arg(in, call, 1);
      result = rtVecStore(c->intArr.get(), arg(in, call, 2), v);
      return;
    }
    if (c->kind == ckArray && c->arr) {
      AwkValue v = arg(in, call, 1);
      result = rtVecStore(c->arr.get(), arg(in, call, 2), v);
      return;
    }
  }
  AwkValue d = arg(in, call, 0);
  AwkValue v = arg(in, call, 1);
  result = rtVecStore(d, arg(in, call, 2), v);
}

}  // namespace

int32_t vecBuiltinOp(std::string_view name) {
  // Turns away names of other families with one comparison. A name shorter than five characters is
  // compared whole, since substr clips its length.
  if (name.substr(0, 5) != "_vec_") return -1;
  for (size_t i = 0; i < std::size(kVecRows); ++i)
    if (kVecRows[i].name == name) return int32_t(i);
  return -1;
}

// op indexes the table unchecked, so it must be a non-negative result of vecBuiltinOp.
void runVecBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const VecRow& r = kVecRows[op];
  switch (r.shape) {
    case vsOne: result = r.f1(arg(in, call, 0)); return;
    case vsTwo: {
      AwkValue a = arg(in, call, 0);
      result = r.f2(a, arg(in, call, 1));
      return;
    }
    case vsThree: {
      // The locals force left-to-right evaluation, which nested calls would not guarantee.
      AwkValue a = arg(in, call, 0);
      AwkValue b = arg(in, call, 1);
      result = r.f3(a, b, arg(in, call, 2));
      return;
    }
    case vsLoad: runLoad(in, call, result); return;
    case vsStore: runStore(in, call, result); return;
  }
}

// A false return comes before any argument is evaluated and leaves the result as it was.
bool callBuiltinVec(Interp& in, Node* call, AwkValue& result) {
  int32_t op = vecBuiltinOp(call->callName());
  if (op < 0) return false;
  runVecBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
