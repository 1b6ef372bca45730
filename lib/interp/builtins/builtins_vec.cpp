// The Vec built-ins: thin bindings of the vector module's operations with
// their arguments evaluated left to right. `_vec_load` and `_vec_store` look
// at how a plain variable argument is stored, so the array forms read and
// write the variable's own integer or AWK array.
#include "interp/builtins/builtins_vec.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/eval/cells.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/vec_loadstore.hpp"
#include "runtime/collections/vec_ops.hpp"
#include "runtime/collections/vec_values.hpp"

namespace ombrix {

namespace {

enum VecShape : uint8_t { vsOne, vsTwo, vsThree, vsLoad, vsStore };

// As in the collection family, a row's shape follows from its routine.
struct VecRow {
  VecRow(std::string_view n, ValueOp1 f) : name(n), shape(vsOne), f1(f) {}
  VecRow(std::string_view n, ValueOp2 f) : name(n), shape(vsTwo), f2(f) {}
  VecRow(std::string_view n, ValueOp3 f) : name(n), shape(vsThree), f3(f) {}
  VecRow(std::string_view n, VecShape s) : name(n), shape(s) {}

  std::string_view name;
  VecShape shape;
  ValueOp1 f1 = nullptr;
  ValueOp2 f2 = nullptr;
  ValueOp3 f3 = nullptr;
};

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& vecRows() {
  static const VecRow rows[] = {
      {"_vec_splat", rtVecSplat},   {"_vec_expect", rtVecExpect}, {"_vec_with", rtVecWith},
      {"_vec_lane", rtVecLane},     {"_vec_lanes", rtVecLanes},   {"_vec_bin", rtVecBin},
      {"_vec_cmp", rtVecCmp},       {"_vec_un", rtVecUn},         {"_vec_select", rtVecSelect},
      {"_vec_reduce", rtVecReduce}, {"_vec_load", vsLoad},        {"_vec_store", vsStore},
  };
  return rows;
}

// The integer or AWK array of a plain variable argument that is not an
// integer parameter, handed to use (the cell held meanwhile); false, with use
// not called, for any other expression.
template <class Use>
bool withArrayArg(Interp& in, Node* a, Use&& use) {
  if (!a || a->kind() != nkVar || a->varIsIntParam() || a->varIsBuiltinScalar()) return false;
  CellRef c = resolveVarCellRef(in, a);
  if (!c) return false;
  if (c->kind == ckIntArray && c->intArr) {
    use(c->intArr.get());
    return true;
  }
  if (c->kind == ckArray && c->arr) {
    use(c->arr.get());
    return true;
  }
  return false;
}

void runLoad(Interp& in, Node* call, AwkValue& result) {
  AwkValue elem = builtinArgValue(in, call, 0);
  AwkValue lanes = builtinArgValue(in, call, 1);
  auto load = [&](auto* arr) {
    result = rtVecLoad(elem, lanes, arr, builtinArgValue(in, call, 3));
  };
  if (withArrayArg(in, builtinArg(call, 2), load)) return;
  AwkValue s = builtinArgValue(in, call, 2);
  result = rtVecLoad(elem, lanes, s, builtinArgValue(in, call, 3));
}

void runStore(Interp& in, Node* call, AwkValue& result) {
  auto store = [&](auto* arr) {
    AwkValue v = builtinArgValue(in, call, 1);
    result = rtVecStore(arr, builtinArgValue(in, call, 2), v);
  };
  if (withArrayArg(in, builtinArg(call, 0), store)) return;
  AwkValue d = builtinArgValue(in, call, 0);
  AwkValue v = builtinArgValue(in, call, 1);
  result = rtVecStore(d, builtinArgValue(in, call, 2), v);
}

}  // namespace

int32_t vecBuiltinOp(std::string_view name) {
  if (name.substr(0, 5) != "_vec_") return -1;
  for (size_t i = 0; i < std::size(vecRows()); ++i)
    if (vecRows()[i].name == name) return int32_t(i);
  return -1;
}

void runVecBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const VecRow& r = vecRows()[op];
  switch (r.shape) {
    case vsOne:
      result = applyToArgs(in, call, r.f1);
      return;
    case vsTwo:
      result = applyToArgs(in, call, r.f2);
      return;
    case vsThree:
      result = applyToArgs(in, call, r.f3);
      return;
    case vsLoad:
      runLoad(in, call, result);
      return;
    case vsStore:
      runStore(in, call, result);
      return;
  }
}

bool callBuiltinVec(Interp& in, Node* call, AwkValue& result) {
  int32_t op = vecBuiltinOp(call->callName());
  if (op < 0) return false;
  runVecBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
