// Byte strings and mapped files on the C ABI: thin bridges to the bytes
// module. A refused operation (not bytes, out of range, frozen, malformed,
// wrong capability) ends the run with its message, as in the interpreter;
// only ombrix_bytes_from_str leaves its failure pending.
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/bytes_search.hpp"
#include "runtime/value/mapped_file.hpp"

using namespace ombrix;

namespace {

template <AwkValue (*Op)(const AwkValue&)>
int unaryBytes(int h) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue r = Op(abiValueAt(s, h));
    return abiPushValue(s, std::move(r));
  });
}

}  // namespace

extern "C" {

int ombrix_bytes_from_str(const char* text) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, newBytesValue(cText(text))); });
}

int ombrix_bytes_new_vh(int h) { return unaryBytes<bytesCtorValue>(h); }
int ombrix_bytes_view_new_vh(int h) { return unaryBytes<bytesViewValue>(h); }
int ombrix_bytes_to_str_vh(int h) { return unaryBytes<bytesToStrValue>(h); }
int ombrix_bytes_parse_int_vh(int h) { return unaryBytes<bytesParseInt>(h); }
int ombrix_bytes_parse_dec1_vh(int h) { return unaryBytes<bytesParseDec1>(h); }

int ombrix_mmap_vh(int path, int capability) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& p = abiValueAt(s, path);
    AwkValue r = mmapFile(p, abiValueAt(s, capability));
    return abiPushValue(s, std::move(r));
  });
}

// A subscript written after a call or a parenthesised expression: a bytes
// result gives the byte at the first key (the others are ignored, as for a
// named bytes value), anything else the element at the key path.
int ombrix_result_get_path(int root, int* keys, int n) {
  bool isBytes = abiGuard(false, [&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, root);
    return r.extKind == vekBytes && r.extRef != nullptr;
  });
  if (isBytes)
    return abiGuardEnding(0, [&](AbiState& s) {
      if (n < 1 || !keys) abiRangeFailure("key array of count", n);
      AwkValue b = bytesGetIndex(abiValueAt(s, root), abiNumberOf(abiValueAt(s, keys[0])));
      return abiPushValue(s, std::move(b));
    });
  // One key: the element as the language reads it (a typed Dict's absent
  // key is the uninitialised value).
  if (n == 1 && keys)
    return abiGuard(0, [&](AbiState& s) {
      return abiPushValue(s, awkReadElem(abiValueAt(s, root), &abiValueAt(s, keys[0]), 1));
    });
  return ombrix_bi_get_path(root, keys, n);
}

// x[k] of a variable holding a value: a scalar refuses the subscript, as it
// would the array it makes; the element otherwise, as a result path reads it.
int ombrix_value_elem(int root, int* keys, int n) {
  abiGuardEnding(0, [&](AbiState& s) {
    refuseScalarSubscript(abiValueAt(s, root));
    return 0;
  });
  return ombrix_result_get_path(root, keys, n);
}

// An element of a scalar: the byte of a bytes value, else the element at the
// key of a collection, as a number.
double ombrix_value_elem_num(int h, double key) {
  bool isBytes = abiGuard(false, [&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, h);
    return r.extKind == vekBytes && r.extRef != nullptr;
  });
  if (isBytes) return ombrix_bytes_get_index(h, key);
  abiGuardEnding(0, [&](AbiState& s) {
    refuseScalarSubscript(abiValueAt(s, h));
    return 0;
  });
  return abiGuard(0.0,
                  [&](AbiState& s) { return abiNumberOf(awkGetPath1Num(abiValueAt(s, h), key)); });
}

double ombrix_bytes_get_index(int h, double index) {
  return abiGuardEnding(
      0.0, [&](AbiState& s) { return abiNumberOf(bytesGetIndex(abiValueAt(s, h), index)); });
}

double ombrix_bytes_set_index(int h, double index, double byte) {
  return abiGuardEnding(
      0.0, [&](AbiState& s) { return abiNumberOf(bytesSetIndex(abiValueAt(s, h), index, byte)); });
}

int ombrix_bytes_get_slice(int h, double lo, double hi) {
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue r = bytesGetSlice(abiValueAt(s, h), lo, hi);
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bytes_set_slice(int h, double lo, double hi, int src) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& b = abiValueAt(s, h);
    AwkValue r = bytesSetSlice(b, lo, hi, abiValueAt(s, src));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_coll_find_from(int h, int needle, double start) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& b = abiValueAt(s, h);
    // Only a bytes subject has a start offset; on a collection the call is
    // the predicate search, which does not consult it.
    if (b.extKind != vekBytes || !b.extRef) return ombrix_coll_find(h, needle);
    AwkValue r = bytesFind(b, abiValueAt(s, needle), start);
    return abiPushValue(s, std::move(r));
  });
}

}  // extern "C"
