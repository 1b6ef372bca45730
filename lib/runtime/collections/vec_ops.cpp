// The Vec operators over the lane kernels: codes are checked before operands,
// operand shapes before a division by zero, and every result is a new box.
#include "runtime/collections/vec_ops.hpp"

#include <string>

#include "runtime/collections/vec_kernels.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

Ref<DrVec> splatLike(const DrVec* box, const AwkValue& x) {
  Ref<DrVec> out = newDrVec(box->elem, box->lanes);
  // The scalar is converted once, before the loop, so a value that laneBitsOf rejects fails before
  // any lane is set.
  uint64_t bits = laneBitsOf(x);
  for (int64_t i = 0; i < box->lanes; ++i) putLane(out.get(), i, bits);
  return out;
}

std::pair<Ref<DrVec>, Ref<DrVec>> pairOf(const AwkValue& a, const AwkValue& b,
                                         std::string_view what) {
  DrVec* A = vecBoxOf(a);
  DrVec* B = vecBoxOf(b);
  if (A && B) {
    // Lanes are not converted between shapes: two Vecs of equal width but different signedness are
    // refused too.
    if (A->elem != B->elem || A->lanes != B->lanes)
      ombrixRaiseFatal(std::string(what) + ": mismatched operands " + vecTypeName(A) + " and " +
                       vecTypeName(B));
    // Both sides refer to the operands' own boxes without copying lanes, so callers must treat
    // them as read-only.
    return {Ref<DrVec>(A), Ref<DrVec>(B)};
  }
  // The scalar stays on its own side, which matters for operators such as minus: 10 - v becomes a
  // Vec of tens minus v.
  if (B) return {splatLike(B, a), Ref<DrVec>(B)};
  if (A) return {Ref<DrVec>(A), splatLike(A, b)};
  ombrixRaiseFatal(std::string(what) + " needs at least one Vec operand");
}

AwkValue rtVecBin(const AwkValue& opV, const AwkValue& a, const AwkValue& b) {
  int64_t op = intArg(opV, "Vec operator");
  // Has to come before the lookup in binOpNames, which has entries for 0 to 9.
  if (op < 0 || op > 9) ombrixRaiseFatal("unknown Vec operator " + std::to_string(op));
  std::string what = "Vec '" + std::string(binOpNames[size_t(op)]) + "'";
  auto [A, B] = pairOf(a, b, what);
  Ref<DrVec> out = newDrVec(A->elem, A->lanes);
  int32_t st = ombrix_simdvec_bin(int32_t(A->elem), int32_t(A->lanes), int32_t(op), A->data,
                                  B->data, out->data);
  // The result box is new, so the operands are unchanged when this raises.
  if (st == vecStatusDivZero) ombrixRaiseFatal("Vec division by zero");
  return newAwkValueVec(out.get());
}

AwkValue rtVecCmp(const AwkValue& opV, const AwkValue& a, const AwkValue& b) {
  int64_t op = intArg(opV, "Vec comparison");
  if (op < 0 || op > 5) ombrixRaiseFatal("unknown Vec comparison " + std::to_string(op));
  // The codes index cmpOpNames and also select the case in the kernel, so both must keep one
  // order.
  std::string what = "Vec '" + std::string(cmpOpNames[size_t(op)]) + "'";
  auto [A, B] = pairOf(a, b, what);
  // The mask takes the signed kind of the lane width so true lanes read -1.
  Ref<DrVec> out = newDrVec(A->elem & 3, A->lanes);
  ombrix_simdvec_cmp(int32_t(A->elem), int32_t(A->lanes), int32_t(op), A->data, B->data, out->data);
  return newAwkValueVec(out.get());
}

AwkValue rtVecUn(const AwkValue& opV, const AwkValue& v) {
  int64_t op = intArg(opV, "Vec unary operator");
  if (op != 0 && op != 1) ombrixRaiseFatal("unknown Vec unary operator " + std::to_string(op));
  Ref<DrVec> box = needVec(v, op == 0 ? "Vec unary '-'" : "compl");
  Ref<DrVec> out = newDrVec(box->elem, box->lanes);
  ombrix_simdvec_un(int32_t(box->elem), int32_t(box->lanes), int32_t(op), box->data, out->data);
  return newAwkValueVec(out.get());
}

AwkValue rtVecSelect(const AwkValue& mask, const AwkValue& a, const AwkValue& b) {
  Ref<DrVec> M = needVec(mask, "select mask");
  // The mask does not count as an operand here: with two scalars this raises, although the mask
  // has a lane count.
  auto [A, B] = pairOf(a, b, "select");
  // Lane count and width are compared instead of the element code, because comparisons give signed
  // masks. A mask made from unsigned 32-bit lanes can therefore select among them.
  if (M->lanes != A->lanes || M->laneWidth() != A->laneWidth())
    ombrixRaiseFatal("select: mask " + vecTypeName(M.get()) + " does not match operands " +
                     vecTypeName(A.get()));
  Ref<DrVec> out = newDrVec(A->elem, A->lanes);
  ombrix_simdvec_sel(int32_t(A->elem), int32_t(A->lanes), M->data, A->data, B->data, out->data);
  return newAwkValueVec(out.get());
}

AwkValue rtVecReduce(const AwkValue& opV, const AwkValue& v) {
  int64_t op = intArg(opV, "Vec reduction");
  if (op < 0 || op > 4) ombrixRaiseFatal("unknown Vec reduction " + std::to_string(op));
  Ref<DrVec> box = needVec(v, "reduce");
  int64_t result = 0;
  ombrix_simdvec_red(int32_t(box->elem), int32_t(box->lanes), int32_t(op), box->data, &result);
  // Codes 0 to 2 (sum, minimum, maximum) give a value of the element type, so the bits are read
  // back through it. Codes 3 and 4 give a plain 1 or 0.
  if (op <= 2) return scalarOfBits(box->elem, result);
  return newAwkValue(result);
}

}  // namespace ombrix
