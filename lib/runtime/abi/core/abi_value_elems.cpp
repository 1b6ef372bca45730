// Elements of the value a variable holds (a List, Dict, Set, Queue, Deque or
// a byte string) rather than of an AWK array: store, test, delete and the
// keys of a for-in loop. The subscripts arrive as value handles, evaluated
// by the emitted code in the order written. A refused store ends the run
// with its message, as in the interpreter.
#include <climits>
#include <string>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_regex.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

namespace {

bool holdsBytes(const AwkValue& v) { return v.extKind == vekBytes && v.extRef != nullptr; }

std::vector<AwkValue> keysOf(AbiState& s, int* keys, int n) {
  if (n < 0 || (n > 0 && !keys)) abiRangeFailure("key array of count", n);
  return abiValuesOf(s, keys, n);
}

// An element's integer: its exact digits where it has text, else its
// number saturated.
int64_t elemInt(const AwkValue& v) {
  int64_t n;
  if ((v.flags & flagStrValid) && !v.strVal.empty() && v.extKind != vekRegex &&
      parseSignedI64(v.strVal.view(), n))
    return n;
  return truncSatI64(toNum(v));
}

}  // namespace

int64_t ombrix::abiElemInt(const AwkValue& v) { return elemInt(v); }

int64_t ombrix::abiElemIntUpdate(const AwkValue& old, int op, int64_t r) {
  int64_t o = elemInt(old);
  int64_t nv = 0;
  bool over = op == 0   ? __builtin_add_overflow(o, r, &nv)
              : op == 1 ? __builtin_sub_overflow(o, r, &nv)
                        : __builtin_mul_overflow(o, r, &nv);
  if (!over) return nv;
  bool negative = op == 2 ? (o < 0) != (r < 0) : op == 0 ? r < 0 : r > 0;
  return negative ? INT64_MIN : INT64_MAX;
}

bool ombrix::abiValueHasElem(const AwkValue& base, const AwkValue* keys, size_t n) {
  const DorrikinCollection* c = heldCollection(base);
  if (!c || n == 0) return false;
  // A Set, Queue or Deque holds elements, not keys: one subscript is looked
  // for among them.
  if (c->kind != ckDict && c->kind != ckList)
    return n == 1 && awkContains(base, keys[0]).numVal != 0;
  return awkExistsPath(base, keys, n).numVal != 0;
}

extern "C" {

int ombrix_value_elem_set(int holder, int* keys, int n, int v) {
  return abiGuardEnding(0, [&](AbiState& s) {
    std::vector<AwkValue> ks = keysOf(s, keys, n);
    AwkValue val = abiValueAt(s, v);
    const AwkValue& base = abiValueAt(s, holder);
    if (holdsBytes(base)) {
      if (ks.empty()) abiRangeFailure("key array of count", n);
      AwkValue r = bytesSetIndex(base, abiNumberOf(ks[0]), abiNumberOf(val));
      return abiPushValue(s, std::move(r));
    }
    if (ks.empty()) throw ValueError("ombrix: cannot assign an element without a subscript");
    refuseScalarSubscript(base);
    AwkValue r = awkSetPath(base, ks.data(), ks.size(), val);
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_value_elem_in(int holder, int* keys, int n) {
  return abiGuardEnding(0, [&](AbiState& s) {
    // A scalar refuses the subscript, as it would the array it makes.
    refuseScalarSubscript(abiValueAt(s, holder));
    std::vector<AwkValue> ks = keysOf(s, keys, n);
    return abiValueHasElem(abiValueAt(s, holder), ks.data(), ks.size()) ? 1 : 0;
  });
}

// sub and gsub with an element as the target: read, replaced in, and stored
// back only when something was replaced.
static double subValueElem(int id, ombrix_nstr_t repl, int holder, int* keys, int n, int flag) {
  return abiGuardEnding(0.0, [&](AbiState& s) {
    std::vector<AwkValue> ks = keysOf(s, keys, n);
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    AwkValue base = abiValueAt(s, holder);
    AwkValue v;
    if (holdsBytes(base)) {
      if (ks.empty()) abiRangeFailure("key array of count", n);
      v = bytesGetIndex(base, abiNumberOf(ks[0]));
    } else {
      if (ks.empty()) throw ValueError("ombrix: cannot assign an element without a subscript");
      v = awkGetPath(base, ks.data(), ks.size());
    }
    double count = abiSubstitute(*re, nstrView(repl), flag, v);
    if (count < 1) return count;
    if (holdsBytes(base))
      bytesSetIndex(base, abiNumberOf(ks[0]), abiNumberOf(v));
    else
      awkSetPath(base, ks.data(), ks.size(), v);
    return count;
  });
}

// sub and gsub on a frozen variable: nothing replaced leaves it as it is;
// a replacement would reassign it, which ends the run.
static double subFrozen(int id, ombrix_nstr_t repl, int h, int flag, const char* name) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    AwkValue v = abiValueAt(s, h);
    double count = abiSubstitute(*re, nstrView(repl), flag, v);
    if (count >= 1) ombrix_frozen_scalar(name);
    return count;
  });
}

double ombrix_sub_value_elem(int id, const char* repl, int holder, int* keys, int n, int flag) {
  return subValueElem(id, nstrOfCText(repl), holder, keys, n, flag);
}

double ombrix_sub_value_elem_n(int id, ombrix_nstr_t repl, int holder, int* keys, int n, int flag) {
  return subValueElem(id, repl, holder, keys, n, flag);
}

double ombrix_sub_frozen(int id, const char* repl, int h, int flag, const char* name) {
  return subFrozen(id, nstrOfCText(repl), h, flag, name);
}

double ombrix_sub_frozen_n(int id, ombrix_nstr_t repl, int h, int flag, const char* name) {
  return subFrozen(id, repl, h, flag, name);
}

void ombrix_value_elem_del(int holder, int* keys, int n) {
  abiGuardEndingVoid([&](AbiState& s) {
    std::vector<AwkValue> ks = keysOf(s, keys, n);
    awkDeletePath(abiValueAt(s, holder), ks.data(), ks.size());
  });
}

void ombrix_value_delete_all(int holder, const char* name) {
  abiGuardEndingVoid([&](AbiState& s) {
    if (heldCollection(abiValueAt(s, holder)))
      throw ValueError("delete: '" + std::string(name ? name : "") +
                       "' holds a collection; name the element to remove");
  });
}

// Keys snapshotted as for an array's loop: a Dict's keys in insertion order,
// a Set's elements as text, the positions 0 .. n-1 of the sequence kinds.
// A lambda parameter used as an array: it holds the value it was given as a
// scalar, so anything but a collection, bytes or a range refuses, the unset
// value included.
int ombrix_scalar_param(int h) {
  return abiGuardEnding(0, [&](AbiState& s) {
    refuseParamSubscript(abiValueAt(s, h));
    return h;
  });
}

int ombrix_value_iter_start(int holder) {
  abiGuardEnding(0, [&](AbiState& s) {
    refuseScalarSubscript(abiValueAt(s, holder));
    return 0;
  });
  return abiGuard(0, [&](AbiState& s) {
    AwkValue base = abiValueAt(s, holder);
    s.ombrixIterBuf.emplace_back();
    AbiIterSnapshot& snap = s.ombrixIterBuf.back();
    snap.frameDepth = size_t(s.ombrixFrameDepth);
    DorrikinCollection* c = heldCollection(base);
    if (!c) return 0;
    if (c->kind == ckDict || c->kind == ckSet) {
      AwkValue list = awkKeys(base);
      ElementSeq seq = elementSequence(list);
      snap.keys.reserve(seq.size());
      for (size_t i = 0; i < seq.size(); ++i) snap.keys.push_back(toStr(toAwkValue(seq[i])));
    } else {
      int64_t len = int64_t(abiNumberOf(awkLengthCollection(base)));
      snap.keys.reserve(size_t(len > 0 ? len : 0));
      for (int64_t i = 0; i < len; ++i) snap.keys.push_back(Str(std::to_string(i)));
    }
    if (snap.keys.size() > size_t(INT_MAX))
      abiRangeFailure("for-in key count", (long long)snap.keys.size());
    return int(snap.keys.size());
  });
}

// The key an update of holder[key] reads and writes: the one its store
// converts it to (a Dict's key type); the same handle when unchanged.
int ombrix_value_elem_key(int holder, int key) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& base = abiValueAt(s, holder);
    const DorrikinCollection* c = heldCollection(base);
    if (!c || c->kind != ckDict || c->keyType.empty()) return key;
    AwkValue k = awkStoredKey(base, abiValueAt(s, key));
    return abiPushValue(s, k);
  });
}

// x[k] op= r (op 0 add, 1 sub, 2 mul) on an element of a collection of
// integers, in int64 as interpreted, saturating at its bounds as the
// element store of a number past them does. The new value, or with postfix
// the old one.
long long ombrix_value_elem_update_int(int holder, int* keys, int n, int op, long long r,
                                       int postfix) {
  int key = n == 1 ? ombrix_value_elem_key(holder, keys[0]) : 0;
  if (n == 1) keys = &key;
  int cur = ombrix_result_get_path(holder, keys, n);
  int64_t o = 0, nv = 0;
  abiGuard(0, [&](AbiState& s) {
    const AwkValue& old = abiValueAt(s, cur);
    o = elemInt(old);
    nv = abiElemIntUpdate(old, op, int64_t(r));
    return 0;
  });
  int v = abiGuard(0, [&](AbiState& s) { return abiPushValue(s, newAwkValue(nv)); });
  (void)ombrix_value_elem_set(holder, keys, n, v);
  return postfix ? o : nv;
}

}  // extern "C"
