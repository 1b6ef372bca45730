// Structs and collection literals of compiled programs: struct types
// registered at start-up, structs built from native C arguments, field
// reads and operators, and lists, sets, queues, deques and dicts built from
// value handles or from native C arrays.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/struct_ops.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

namespace {

// A list that crosses the ABI as one text, items separated by 0x1F.
std::vector<Str> unitSeparated(std::string_view t) {
  std::vector<Str> out;
  if (t.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t end = t.find('\x1f', start);
    if (end == std::string_view::npos) {
      out.emplace_back(t.substr(start));
      return out;
    }
    out.emplace_back(t.substr(start, end - start));
    start = end + 1;
  }
}

void checkCount(int n, const void* p) {
  if (n < 0) abiRangeFailure("element count", n);
  if (n > 0 && !p) abiRangeFailure("element array of count", n);
}

int pushCollection(AbiState& s, const Ref<DorrikinCollection>& c) {
  return abiPushValue(s, newAwkValue(c.get()));
}

template <class V>
std::vector<NativeMapValue> nativeValues(const V* values, int n) {
  std::vector<NativeMapValue> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<V, double>)
      out.push_back(NativeMapValue::ofFloat(values[i]));
    else
      out.push_back(NativeMapValue::ofInt(int64_t(values[i])));
  }
  return out;
}

template <class V>
int typedStrDict(const char** keys, const V* values, int n, const char* elemType,
                 const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    checkCount(n, keys);
    checkCount(n, values);
    std::vector<Str> ks;
    ks.reserve(size_t(n));
    for (int i = 0; i < n; ++i) ks.emplace_back(cText(keys[i]));
    std::vector<NativeMapValue> vs = nativeValues(values, n);
    return pushCollection(
        s, newTypedDictStringCollection(cText(elemType), cText(elemMode), ks.data(), ks.size(),
                                        vs.data(), vs.size()));
  });
}

template <class V>
int typedIntDict(const long long* keys, const V* values, int n, const char* elemType,
                 const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    checkCount(n, keys);
    checkCount(n, values);
    std::vector<int64_t> ks(keys, keys + n);
    std::vector<NativeMapValue> vs = nativeValues(values, n);
    return pushCollection(s, newTypedDictIntCollection(cText(elemType), cText(elemMode), ks.data(),
                                                       ks.size(), vs.data(), vs.size()));
  });
}

}  // namespace

std::vector<AwkValue> abiValuesOf(AbiState& s, const int* hs, int n) {
  checkCount(n, hs);
  std::vector<AwkValue> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(abiValueAt(s, hs[i]));
  return out;
}

void abiEndOnRefusal(std::exception_ptr e) noexcept {
  if (threadCurrentSlot() >= 0) {
    abiRecordFailure(e);
    return;
  }
  std::string text;
  try {
    text = abiFailureText(e);
  } catch (...) {
    abiExit(2, "ombrix: out of memory");
  }
  // A refused change is reported as the interpreter reports it: after the
  // output for a refusal, at once for a fatal error.
  if (abiReportsOutputFirst(e)) abiExitOutputFirst(2, text);
  abiExit(2, text);
}

DorrikinStruct& abiStructStoreTarget(const AwkValue& v, std::string_view field) {
  DorrikinStruct* st = structOfValue(v);
  if (!st)
    throw ValueError("ombrix: cannot assign field '" + std::string(field) +
                     "' of a value that is not a struct");
  return *st;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// ---- struct types ----

void ombrix_struct_def(const char* type, const char* fields) {
  abiGuardVoid([&](AbiState&) { registerStructFields(cText(type), unitSeparated(cText(fields))); });
}

void ombrix_struct_field_types(const char* type, const char* types) {
  abiGuardVoid(
      [&](AbiState&) { registerStructFieldTypes(cText(type), unitSeparated(cText(types))); });
}

void ombrix_register_struct_final_field(const char* type, const char* field) {
  abiGuardVoid([&](AbiState&) { registerStructFinalField(cText(type), cText(field)); });
}

// ---- struct values ----

int ombrix_struct_construct_native(const char* type, ombrix_struct_arg_t* args, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::string_view t = cText(type);
    const std::vector<Str>* names = registeredStructFields(t);
    size_t nameCount = names ? names->size() : 0;
    if (n < 0) abiRangeFailure("struct argument count", n);
    size_t m = nameCount < size_t(n) ? nameCount : size_t(n);
    if (m > 0 && !args) abiRangeFailure("struct argument array of count", n);
    std::vector<StructField> slots;
    slots.reserve(m);
    for (size_t j = 0; j < m; ++j) {
      StructField empty = registeredFieldSlot(t, int64_t(j));
      StructFieldKind k = empty.kind();
      const ombrix_struct_arg_t& a = args[j];
      // Native ints and floats go straight into their slots, no handle made.
      if (k == sfInt && a.kind == 0)
        slots.push_back(StructField::ofInt(int64_t(a.intValue), empty.isUnsignedInt()));
      else if (k == sfFloat && a.kind == 1)
        slots.push_back(StructField::ofFloat(a.floatValue));
      else
        slots.push_back(valueToSlot(empty, abiValueAt(s, a.valueHandle)));
    }
    AwkValue v = newStructValueNative(t, names ? names->data() : nullptr, nameCount, slots.data(),
                                      slots.size());
    return abiPushValue(s, std::move(v));
  });
}

int ombrix_is_struct(int h) {
  AbiState& s = abi();
  if (s.failed || h < 0 || size_t(h) >= s.ombrixVals.size()) return 0;
  const AwkValue& v = s.ombrixVals[size_t(h)];
  return v.extKind == vekStruct && v.extRef ? 1 : 0;
}

namespace {

// A missing or unset field, or a target that is no struct, reads as the
// uninitialised value, as field access does in the interpreter (the struct
// module itself answers "0" for them).
bool fieldPresentIn(const AwkValue& v, std::string_view field) {
  const DorrikinStruct* st = structOfValue(v);
  int64_t p = st ? fieldOrdinal(st, field) : -1;
  return p >= 0 && size_t(p) < st->fieldPresent.size() && st->fieldPresent[size_t(p)];
}

}  // namespace

int ombrix_struct_get(int h, const char* field) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, h);
    AwkValue r =
        fieldPresentIn(t, cText(field)) ? getStructFieldV(t, cText(field)) : newAwkValueUninit();
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_struct_get_ordinal(int h, const char* field, int hint) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, h);
    AwkValue r = fieldPresentIn(t, cText(field)) ? getStructFieldOrdinalV(t, cText(field), hint)
                                                 : newAwkValueUninit();
    return abiPushValue(s, std::move(r));
  });
}

long long ombrix_struct_get_int_ordinal(int h, const char* field, int hint) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    return getStructFieldIntV(abiValueAt(s, h), cText(field), hint);
  });
}

unsigned long long ombrix_struct_get_u64_ordinal(int h, const char* field, int hint) {
  return abiGuard(0ULL, [&](AbiState& s) -> unsigned long long {
    return getStructFieldU64V(abiValueAt(s, h), cText(field), hint);
  });
}

double ombrix_struct_get_float_ordinal(int h, const char* field, int hint) {
  return abiGuard(
      0.0, [&](AbiState& s) { return getStructFieldFloatV(abiValueAt(s, h), cText(field), hint); });
}

const char* ombrix_struct_get_string_ordinal(int h, const char* field, int hint) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) {
    Str t = getStructFieldStringV(abiValueAt(s, h), cText(field), hint);
    // The entry keeps the text alive as a value until the frame's next reset.
    int e = abiPushValue(s, newAwkValue(t));
    return rootPush(s, s.ombrixVals[size_t(e)].strVal);
  });
}

// A store into a field of anything but a struct ends the run, as it does
// interpreted.
static AwkValue& structStoreTarget(AbiState& s, int h, const char* field) {
  AwkValue& target = abiValueAt(s, h);
  abiStructStoreTarget(target, cText(field));
  return target;
}

// A plain store is the interpreter's field assignment: a frozen struct
// refuses it before the field is looked up, so also for a field it lacks
// (the operators proper leave such a field alone).
static void refuseFrozenStore(const AwkValue& target, const char* op) {
  if (std::string_view(cText(op)) != "=") return;
  if (const DorrikinStruct* st = structOfValue(target)) checkNotFrozenStruct(st);
}

// Every field operator of compiled code: a hint below 0 looks the field up
// by name.
static int structFieldOpEntry(AbiState& s, int h, const char* field, int hint, const char* op,
                              const AwkValue& operand) {
  AwkValue& target = structStoreTarget(s, h, field);
  refuseFrozenStore(target, op);
  AwkValue r;
  if (!missingFieldStep(target, cText(field), cText(op), r))
    r = structFieldOpOrdinal(target, cText(field), hint, cText(op), operand);
  return abiPushValue(s, std::move(r));
}

int ombrix_struct_op(int h, const char* field, const char* op, int operand) {
  return abiGuardEnding(0, [&](AbiState& s) {
    return structFieldOpEntry(s, h, field, -1, op, abiValueAt(s, operand));
  });
}

int ombrix_struct_op_ordinal(int h, const char* field, int hint, const char* op, int operand) {
  return abiGuardEnding(0, [&](AbiState& s) {
    return structFieldOpEntry(s, h, field, hint, op, abiValueAt(s, operand));
  });
}

// A compound store refuses a target that is no struct before its right side
// runs, as interpreted: the handle itself when it is one.
int ombrix_struct_store_target(int h, const char* field) {
  return abiGuardEnding(0, [&](AbiState& s) {
    structStoreTarget(s, h, field);
    return h;
  });
}

int ombrix_struct_incr(int h, const char* field, const char* op) {
  return abiGuardEnding(
      0, [&](AbiState& s) { return structFieldOpEntry(s, h, field, -1, op, AwkValue()); });
}

// ---- collections from value handles ----

int ombrix_coll_list(int* hs, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vs = abiValuesOf(s, hs, n);
    return pushCollection(s, newListCollection(vs.data(), vs.size()));
  });
}

int ombrix_value_list(int* hs, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vs = abiValuesOf(s, hs, n);
    return abiPushValue(s, awkValueList(vs.data(), vs.size()));
  });
}

int ombrix_coll_set(int* hs, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vs = abiValuesOf(s, hs, n);
    return pushCollection(s, newSetCollection(vs.data(), vs.size()));
  });
}

int ombrix_coll_queue(int* hs, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vs = abiValuesOf(s, hs, n);
    return pushCollection(s, newQueueCollection(vs.data(), vs.size()));
  });
}

int ombrix_coll_deque(int* hs, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vs = abiValuesOf(s, hs, n);
    return pushCollection(s, newDequeCollection(vs.data(), vs.size()));
  });
}

int ombrix_coll_dict(int* keys, int* values, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> ks = abiValuesOf(s, keys, n);
    std::vector<AwkValue> vs = abiValuesOf(s, values, n);
    return pushCollection(s, newDictCollection(ks.data(), ks.size(), vs.data(), vs.size()));
  });
}

int ombrix_value_dict(int* keys, int* values, int n) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> ks = abiValuesOf(s, keys, n);
    std::vector<AwkValue> vs = abiValuesOf(s, values, n);
    return abiPushValue(s, awkValueDict(ks.data(), ks.size(), vs.data(), vs.size()));
  });
}

int ombrix_value_dict_unpaired(void) {
  return abiGuardEnding(
      0, [](AbiState&) -> int { throw ValueError("ombrix: ValueDict expects key/value pairs"); });
}

// ---- typed collections from native arrays ----

int ombrix_coll_list_int(long long* items, int n, const char* elemType, const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    checkCount(n, items);
    std::vector<int64_t> xs(items, items + n);
    return pushCollection(
        s, newTypedIntListCollection(cText(elemType), cText(elemMode), xs.data(), xs.size()));
  });
}

int ombrix_coll_list_float(double* items, int n, const char* elemType, const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    checkCount(n, items);
    return pushCollection(
        s, newTypedFloatListCollection(cText(elemType), cText(elemMode), items, size_t(n)));
  });
}

int ombrix_coll_dict_str_int(const char** keys, long long* values, int n, const char* elemType,
                             const char* elemMode) {
  return typedStrDict(keys, values, n, elemType, elemMode);
}

int ombrix_coll_dict_str_float(const char** keys, double* values, int n, const char* elemType,
                               const char* elemMode) {
  return typedStrDict(keys, values, n, elemType, elemMode);
}

int ombrix_coll_dict_int_int(long long* keys, long long* values, int n, const char* elemType,
                             const char* elemMode) {
  return typedIntDict(keys, values, n, elemType, elemMode);
}

int ombrix_coll_dict_int_float(long long* keys, double* values, int n, const char* elemType,
                               const char* elemMode) {
  return typedIntDict(keys, values, n, elemType, elemMode);
}

}  // extern "C"
