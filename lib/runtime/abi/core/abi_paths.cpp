// Nested paths of compiled programs: reads, stores (reference, value and
// intent semantics), existence tests and deletes along a chain of keys,
// with the keys as value handles, one C number or one C string.
#include <type_traits>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_fast_list.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"

using namespace ombrix;

namespace {

// The general key form: n = 1 takes the one-step operation on the entry
// itself; any other n copies the keys (in array order, before the root is
// checked) and takes the walk.
template <class One, class Many>
AwkValue onPath(AbiState& s, int root, int* keys, int n, One&& one, Many&& many) {
  if (n == 1) {
    if (!keys) abiRangeFailure("key array of count", n);
    const AwkValue& r = abiValueAt(s, root);
    return one(r, abiValueAt(s, keys[0]));
  }
  std::vector<AwkValue> ks = abiValuesOf(s, keys, n);
  return many(abiValueAt(s, root), ks.data(), ks.size());
}

template <class F>
int pathToHandle(F&& op) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, op(s)); });
}

template <class F>
int changeToHandle(F&& op) {
  return abiGuardEnding(0, [&](AbiState& s) { return abiPushValue(s, op(s)); });
}

// The one-key store under a number or a C string key; a subscript store
// first refuses a scalar held where the collection is.
template <class Key>
int storePath1(int root, Key key, int v, bool subscript) {
  return changeToHandle([&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    if (subscript && r.extKind != vekCollection) refuseScalarSubscript(r);
    if constexpr (std::is_same_v<Key, const char*>)
      return awkSetPath1Str(r, cText(key), abiValueAt(s, v));
    else
      return awkSetPath1Num(r, key, abiValueAt(s, v));
  });
}

template <class F>
double pathToNumber(F&& op) {
  return abiGuard(0.0, [&](AbiState& s) { return abiNumberOf(op(s)); });
}

}  // namespace

extern "C" {

// ---- reads ----

int ombrix_bi_get_path(int root, int* keys, int n) {
  return pathToHandle([&](AbiState& s) {
    return onPath(
        s, root, keys, n, [](const AwkValue& r, const AwkValue& k) { return awkGetPath1(r, k); },
        [](const AwkValue& r, const AwkValue* ks, size_t m) { return awkGetPath(r, ks, m); });
  });
}

int ombrix_bi_get_path1(int root, int key) {
  return pathToHandle([&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    return awkGetPath1(r, abiValueAt(s, key));
  });
}

int ombrix_path1_get_num(int root, double key) {
  return pathToHandle([&](AbiState& s) { return awkGetPath1Num(abiValueAt(s, root), key); });
}

int ombrix_path1_get_str(int root, const char* key) {
  return pathToHandle([&](AbiState& s) { return awkGetPath1Str(abiValueAt(s, root), cText(key)); });
}

double ombrix_path1_num(int root, int key) {
  return abiGuard(0.0, [&](AbiState& s) -> double {
    const AwkValue& r = abiValueAt(s, root);
    if (r.extKind == vekCollection) {
      DorrikinCollection* c = heldCollection(r);
      if (!c)
        ombrixRaiseFatal(
            "ombrix: object conversion error: the box of a collection value is not a collection");
      if (c->kind == ckList) {
        const AwkValue& k = abiValueAt(s, key);
        if (k.extKind == vekScalar || k.extKind == vekEnum) {
          int64_t i = listIndexKey(k);
          ListStore& l = c->list();
          // Native storage keeps listData behind; only a current one is read.
          if (i >= 0 && !l.listDataDirty && l.listNativeValueKind == nmvkNone &&
              size_t(i) < l.listData.size() && l.listData[size_t(i)].kind == cvkScalar)
            return toNum(l.listData[size_t(i)].scalarVal);
        }
      }
    }
    return abiNumberOf(awkGetPath1(r, abiValueAt(s, key)));
  });
}

// ---- stores ----

int ombrix_bi_set_path(int root, int* keys, int n, int v) {
  return changeToHandle([&](AbiState& s) {
    return onPath(
        s, root, keys, n,
        [&](const AwkValue& r, const AwkValue& k) { return awkSetPath1(r, k, abiValueAt(s, v)); },
        [&](const AwkValue& r, const AwkValue* ks, size_t m) {
          return awkSetPath(r, ks, m, abiValueAt(s, v));
        });
  });
}

int ombrix_bi_set_path1(int root, int key, int v) {
  return changeToHandle([&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    const AwkValue& k = abiValueAt(s, key);
    return awkSetPath1(r, k, abiValueAt(s, v));
  });
}

int ombrix_path1_set_num_vh(int root, double key, int v) { return storePath1(root, key, v, false); }

int ombrix_path1_set_str(int root, const char* key, int v) {
  return storePath1(root, key, v, false);
}

// r[k] = v of a declared Dict: as the one-key path store, but a scalar held
// where the Dict is (a let with no initialiser holds 0) refuses the
// subscript in the interpreter's words; set_path keeps its own.
int ombrix_elem1_set_num_vh(int root, double key, int v) { return storePath1(root, key, v, true); }

int ombrix_elem1_set_str(int root, const char* key, int v) {
  return storePath1(root, key, v, true);
}

int ombrix_path1_set_num(int root, double index, double x) {
  return abiGuardEnding(0, [&](AbiState& s) {
    awkListSetNum(abiValueAt(s, root), index, x);
    return root;
  });
}

int ombrix_path1_push_num(int root, double x) {
  return abiGuardEnding(0, [&](AbiState& s) {
    awkListPushNum(abiValueAt(s, root), x);
    return root;
  });
}

int ombrix_bi_intent_set_path(int root, int* keys, int n, int v) {
  return changeToHandle([&](AbiState& s) {
    return onPath(
        s, root, keys, n,
        [&](const AwkValue& r, const AwkValue& k) {
          return awkIntentSetPath(r, &k, 1, abiValueAt(s, v));
        },
        [&](const AwkValue& r, const AwkValue* ks, size_t m) {
          return awkIntentSetPath(r, ks, m, abiValueAt(s, v));
        });
  });
}

int ombrix_bi_value_set_path(int root, int* keys, int n, int v) {
  return changeToHandle([&](AbiState& s) {
    std::vector<AwkValue> ks = abiValuesOf(s, keys, n);
    const AwkValue& r = abiValueAt(s, root);
    return awkValueSetPath(r, ks.data(), ks.size(), abiValueAt(s, v));
  });
}

// ---- existence ----

double ombrix_bi_exists_path(int root, int* keys, int n) {
  return pathToNumber([&](AbiState& s) {
    return onPath(
        s, root, keys, n, [](const AwkValue& r, const AwkValue& k) { return awkExistsPath1(r, k); },
        [](const AwkValue& r, const AwkValue* ks, size_t m) { return awkExistsPath(r, ks, m); });
  });
}

double ombrix_bi_exists_path1(int root, int key) {
  return pathToNumber([&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    return awkExistsPath1(r, abiValueAt(s, key));
  });
}

double ombrix_path1_exists_num(int root, double key) {
  return pathToNumber([&](AbiState& s) { return awkExistsPath1Num(abiValueAt(s, root), key); });
}

double ombrix_path1_exists_str(int root, const char* key) {
  return pathToNumber(
      [&](AbiState& s) { return awkExistsPath1Str(abiValueAt(s, root), cText(key)); });
}

// ---- deletes ----

int ombrix_bi_delete_path(int root, int* keys, int n) {
  return changeToHandle([&](AbiState& s) {
    return onPath(
        s, root, keys, n, [](const AwkValue& r, const AwkValue& k) { return awkDeletePath1(r, k); },
        [](const AwkValue& r, const AwkValue* ks, size_t m) { return awkDeletePath(r, ks, m); });
  });
}

int ombrix_bi_delete_path1(int root, int key) {
  return changeToHandle([&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    return awkDeletePath1(r, abiValueAt(s, key));
  });
}

int ombrix_path1_delete_num(int root, double key) {
  return changeToHandle([&](AbiState& s) { return awkDeletePath1Num(abiValueAt(s, root), key); });
}

int ombrix_path1_delete_str(int root, const char* key) {
  return changeToHandle(
      [&](AbiState& s) { return awkDeletePath1Str(abiValueAt(s, root), cText(key)); });
}

// ---- the copy-on-write copy counter ----

double ombrix_bi_value_cow_copies(void) {
  return pathToNumber([](AbiState&) { return awkValueCowCopies(); });
}

int ombrix_bi_value_cow_reset(void) {
  return pathToHandle([](AbiState&) {
    valueCowCopiesReset();
    return newAwkValueNum(0);
  });
}

}  // extern "C"
