// The integer path of the element operations: a subscript that is an
// integer in [0, 200,000,000) reaches each array kind's dense part by
// index, with no key text, no hash and no flush of the pooled store; only a
// growth the density limit refuses sends the element to the hash part.
#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The hash-part key of k when the dense part cannot hold it.
Str denseKeyText(uint32_t k) { return int64ToStr(int64_t(k)); }

AwkValue numDenseValue(AwkNumArray& na, uint32_t k) {
  auto slotValue = [&]() {
    return na.packedAssignedData()[k] ? newAwkValueNum(na.packedData()[k]) : AwkArray::uninitElem();
  };
  if (int64_t(k) < na.packedLen() && na.contains(double(k))) return slotValue();
  if (!na.growPackedNum(int64_t(k) + 1)) {
    na.markDenseStranded();
    return na.arrGetBoxedStr(denseKeyText(k).view());
  }
  // The growth may have moved a stranded element into slot k.
  if (na.contains(double(k))) return slotValue();
  na.get(double(k));  // present from now on, unassigned
  return AwkArray::uninitElem();
}

}  // namespace

double abiDenseGetNum(const AbiArr& a, uint32_t k) {
  if (a.ia) return a.ia->get(double(k));
  if (a.na) return a.na->get(double(k));
  return toNum((*a.ga)[double(k)]);
}

AwkValue abiDenseValue(const AbiArr& a, uint32_t k) {
  if (a.ia) return newAwkValueNum(a.ia->get(double(k)));
  if (a.na) return numDenseValue(*a.na, k);
  return (*a.ga)[double(k)];
}

void abiDenseSet(const AbiArr& a, uint32_t k, const AwkValue& v) {
  if (a.ia)
    a.ia->set(double(k), toNum(v));
  else if (a.na)
    a.na->set(double(k), toNum(v));
  else
    a.ga->set(double(k), AwkValue(v));
}

double abiDenseIncr(const AbiArr& a, uint32_t k, double d) {
  if (a.ia) {
    AwkIntArray& ia = *a.ia;
    if (int64_t(k) >= ia.denseLen() && !ia.growPackedIntSlow(int64_t(k) + 1))
      return ia.incrBy(denseKeyText(k).view(), d);
    // The sum is answered before the lane conversion the store applies.
    double sum = double(ia.denseAt(k)) + d;
    ia.setIntKey(int64_t(k), sum);
    return sum;
  }
  if (a.na) return a.na->incrBy(double(k), d);
  AwkArray& ga = *a.ga;
  AwkValue* p = ga.packedElemPtr(double(k));
  if (!p) {
    if (!ga.growPacked(int64_t(k) + 1)) return ga.incrBy(denseKeyText(k).view(), d);
    // The growth may have moved a stranded element into slot k.
    if (!(p = ga.packedElemPtr(double(k)))) {
      ga.set(double(k), newAwkValueNum(d));
      return d;
    }
  }
  double sum = toNum(*p) + d;
  // A counter already holding a plain number is updated in place.
  if (p->extKind == vekScalar && p->flags == (flagNumValid | flagClassified))
    p->numVal = sum;
  else
    *p = newAwkValueNum(sum);
  return sum;
}

// Beyond the dense part only the hash part can hold a canonical integer key
// (the fast-path tables never do): an empty one answers without key text.
bool abiDenseIn(const AbiArr& a, uint32_t k) {
  if (a.ia) {
    if (int64_t(k) < a.ia->denseLen()) return true;
    return a.ia->hashCount() && a.ia->hashHolds(denseKeyText(k).view());
  }
  if (a.na) {
    if (int64_t(k) < a.na->packedLen()) return a.na->contains(double(k));
    return a.na->hashCount() && a.na->hashHolds(denseKeyText(k).view());
  }
  if (int64_t(k) < a.ga->packedLen()) return a.ga->contains(double(k));
  return a.ga->hashCount() && a.ga->hashHolds(denseKeyText(k).view());
}

void abiDenseDel(const AbiArr& a, uint32_t k) {
  if (a.ia) {
    // A dense slot of an integer array stays an element, reset to 0.
    if (int64_t(k) < a.ia->denseLen())
      a.ia->setIntKey(int64_t(k), 0);
    else
      a.ia->del(denseKeyText(k).view());
  } else if (a.na) {
    a.na->del(double(k));
  } else {
    a.ga->del(double(k));
  }
}

}  // namespace ombrix
