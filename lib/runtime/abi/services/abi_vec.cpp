// The Vec entries of compiled programs: splat, shape checks, lanes, the
// lane-wise operations and reductions, and loads and stores between vectors
// and bytes, Lists or the program's own arrays. A vector error ends the
// program with its message, as it does interpreted.
#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/vec_loadstore.hpp"
#include "runtime/collections/vec_ops.hpp"
#include "runtime/collections/vec_values.hpp"

using namespace ombrix;

namespace {

using VecOp1 = AwkValue (*)(const AwkValue&);
using VecOp2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using VecOp3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);

// A refused operation (ValueError, AwkFatalError) ends the process; a bad
// handle stays pending and the entry answers 0.
template <class F>
int vecEntry(F&& op) {
  return abiGuardEnding(0, [&](AbiState& s) { return abiPushValue(s, op(s)); });
}

int vec1(VecOp1 f, int a) {
  return vecEntry([&](AbiState& s) { return f(abiValueAt(s, a)); });
}
int vec2(VecOp2 f, int a, int b) {
  return vecEntry([&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, a);
    return f(x, abiValueAt(s, b));
  });
}
int vec3(VecOp3 f, int a, int b, int c) {
  return vecEntry([&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, a);
    const AwkValue& y = abiValueAt(s, b);
    return f(x, y, abiValueAt(s, c));
  });
}

// The array of an id as its elements stand: pooled two-part keys written
// back first, then its integer, float or general form.
AbiArr arrayForVec(AbiState& s, int id) {
  abiFlushIfPooled(s, id);
  return abiArrayOf(s, id);
}

}  // namespace

extern "C" {

int ombrix_vec_splat_vh(int elem, int lanes, int x) { return vec3(rtVecSplat, elem, lanes, x); }

int ombrix_vec_expect_vh(int elem, int lanes, int v) { return vec3(rtVecExpect, elem, lanes, v); }

int ombrix_vec_with_vh(int v, int i, int x) { return vec3(rtVecWith, v, i, x); }

int ombrix_vec_lane_vh(int v, int i) { return vec2(rtVecLane, v, i); }

int ombrix_vec_lanes_vh(int v) { return vec1(rtVecLanes, v); }

int ombrix_vec_bin_vh(int op, int a, int b) { return vec3(rtVecBin, op, a, b); }

int ombrix_vec_cmp_vh(int op, int a, int b) { return vec3(rtVecCmp, op, a, b); }

int ombrix_vec_un_vh(int op, int v) { return vec2(rtVecUn, op, v); }

int ombrix_vec_select_vh(int mask, int a, int b) { return vec3(rtVecSelect, mask, a, b); }

int ombrix_vec_reduce_vh(int op, int v) { return vec2(rtVecReduce, op, v); }

int ombrix_vec_load_vh(int elem, int lanes, int src, int offset) {
  return vecEntry([&](AbiState& s) {
    const AwkValue& e = abiValueAt(s, elem);
    const AwkValue& n = abiValueAt(s, lanes);
    const AwkValue& from = abiValueAt(s, src);
    return rtVecLoad(e, n, from, abiValueAt(s, offset));
  });
}

int ombrix_vec_load_arr_vh(int elem, int lanes, int array_id, int offset) {
  return vecEntry([&](AbiState& s) {
    AbiArr a = arrayForVec(s, array_id);
    const AwkValue& e = abiValueAt(s, elem);
    const AwkValue& n = abiValueAt(s, lanes);
    const AwkValue& at = abiValueAt(s, offset);
    if (a.ia) return rtVecLoad(e, n, a.ia, at);
    if (a.na) return rtVecLoad(e, n, a.na, at);
    return rtVecLoad(e, n, a.ga, at);
  });
}

// The vector module takes (target, offset, vector); the C order puts the
// vector second.
int ombrix_vec_store_vh(int dst, int v, int offset) {
  return vecEntry([&](AbiState& s) {
    const AwkValue& to = abiValueAt(s, dst);
    const AwkValue& x = abiValueAt(s, v);
    return rtVecStore(to, abiValueAt(s, offset), x);
  });
}

int ombrix_vec_store_arr_vh(int array_id, int v, int offset) {
  return vecEntry([&](AbiState& s) {
    AbiArr a = arrayForVec(s, array_id);
    const AwkValue& x = abiValueAt(s, v);
    const AwkValue& at = abiValueAt(s, offset);
    if (a.ia) return rtVecStore(a.ia, at, x);
    if (a.na) return rtVecStore(a.na, at, x);
    return rtVecStore(a.ga, at, x);
  });
}

}  // extern "C"
