// Collections, structs and function values of Nim programs, by address:
// literals, the collection, Option and Result built-ins by name (the very
// operations the interpreter's rows run), element reads and stores, struct
// construction and fields, and lambdas as function values the collection
// routines call back.
#include "runtime/abi/nim/abi_nim_coll.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_hof.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/bytes_search.hpp"
#include "runtime/value/enums_reflect.hpp"
#include "runtime/value/struct_ops.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

using Op1 = AwkValue (*)(const AwkValue&);
using Op2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using Op3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);
using OpHof = AwkValue (*)(const AwkValue&, CollCallback);

enum OpShape : uint8_t {
  osUnary,
  osBinary,
  osTernary,
  osHof,
  osReduce,
  osFind,
  osGetPath,
  osExistsPath,
  osDeletePath,
  osSetPath,
  osIntentSetPath,
  osValueSetPath
};

struct NimCollRow {
  NimCollRow(std::string_view n, Op1 f) : name(n), shape(osUnary), op1(f) {}
  NimCollRow(std::string_view n, Op2 f) : name(n), shape(osBinary), op2(f) {}
  NimCollRow(std::string_view n, Op3 f) : name(n), shape(osTernary), op3(f) {}
  NimCollRow(std::string_view n, OpHof f) : name(n), shape(osHof), hof(f) {}
  NimCollRow(std::string_view n, OpShape s) : name(n), shape(s) {}

  std::string_view name;
  OpShape shape;
  union {
    Op1 op1 = nullptr;
    Op2 op2;
    Op3 op3;
    OpHof hof;
  };
};

int arityOf(OpShape s) {
  switch (s) {
    case osUnary:
      return 1;
    case osBinary:
    case osHof:
    case osFind:
      return 2;
    case osTernary:
    case osReduce:
      return 3;
    default:
      return kNimCollVariadic;
  }
}

// Both spellings of a name share its operation, as in the interpreter's rows.
const std::unordered_map<std::string_view, NimCollRow>& rowIndex() {
  static const auto* index = [] {
    const NimCollRow rows[] = {
        {"keys", awkKeys},
        {"Keys", awkKeys},
        {"values", awkValues},
        {"Values", awkValues},
        {"items", awkItems},
        {"Items", awkItems},
        {"sort", awkSort},
        {"Sort", awkSort},
        {"reverse", awkReverse},
        {"Reverse", awkReverse},
        {"clone", awkCloneCollection},
        {"Clone", awkCloneCollection},
        {"dequeue", awkDequeue},
        {"Dequeue", awkDequeue},
        {"enqueue", awkEnqueue},
        {"Enqueue", awkEnqueue},
        {"push_front", awkPushFront},
        {"PushFront", awkPushFront},
        {"contains", awkContains},
        {"Contains", awkContains},
        {"index_of", awkIndexOf},
        {"IndexOf", awkIndexOf},
        {"merge", awkMerge},
        {"Merge", awkMerge},
        {"extend", awkExtend},
        {"Extend", awkExtend},
        {"union", awkUnion},
        {"Union", awkUnion},
        {"intersection", awkIntersection},
        {"Intersection", awkIntersection},
        {"difference", awkDifference},
        {"Difference", awkDifference},
        {"is_subset", awkIsSubset},
        {"IsSubset", awkIsSubset},
        {"slice", awkSlice},
        {"Slice", awkSlice},
        {"is_some", awkOptResIsSome},
        {"is_none", awkOptResIsNone},
        {"is_ok", awkOptResIsOk},
        {"is_err", awkOptResIsErr},
        {"unwrap", awkOptResUnwrap},
        {"unwrap_or", awkOptResUnwrapOr},
        {"ok_or", awkOptResOkOr},
        {"map", awkMap},
        {"filter", awkFilter},
        {"and_then", awkOptResAndThen},
        {"map_err", awkOptResMapErr},
        {"is_empty", awkIsEmpty},
        {"IsEmpty", awkIsEmpty},
        {"pop_front", awkPopFront},
        {"PopFront", awkPopFront},
        {"pop_back", awkPopBack},
        {"PopBack", awkPopBack},
        {"peek_front", awkPeekFront},
        {"PeekFront", awkPeekFront},
        {"peek_back", awkPeekBack},
        {"PeekBack", awkPeekBack},
        {"TypeName", awkTypeName},
        {"StructType", awkStructType},
        {"Fields", awkStructFields},
        {"EnumInfo", awkEnumInfo},
        {"CollectionInfo", awkCollectionInfo},
        {"GetField", awkStructGetField},
        {"SetField", awkStructSetField},
        {"MakeStruct", awkMakeStruct},
        {"MakeEnum", awkMakeEnum},
        {"reduce", osReduce},
        {"find", osFind},
        {"exists_path", osExistsPath},
        {"ExistsPath", osExistsPath},
        {"delete_path", osDeletePath},
        {"DeletePath", osDeletePath},
        {"get_path", osGetPath},
        {"GetPath", osGetPath},
        {"set_path", osSetPath},
        {"__intent_set_path", osIntentSetPath},
        {"SetPath", osSetPath},
        {"ValueSetPath", osValueSetPath},
        {"ValuePush", awkValuePush},
    };
    auto* m = new std::unordered_map<std::string_view, NimCollRow>();
    for (const NimCollRow& r : rows) m->emplace(r.name, r);
    return m;
  }();
  return *index;
}

const NimCollRow* rowOf(std::string_view name) {
  auto it = rowIndex().find(name);
  return it == rowIndex().end() ? nullptr : &it->second;
}

std::string_view view(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

const AwkValue* vals(const void* p) { return static_cast<const AwkValue*>(p); }
AwkValue& out(void* p) { return *static_cast<AwkValue*>(p); }

// A function value of a Nim program (a lambda or a named function): its
// procedure, the values it captured when the lambda expression ran and its
// parameters' names, which a call's named arguments bind. The procedure
// takes the first `nargs` arguments, except where `given` (when not null)
// marks a parameter left out.
using NimClosureFn = void (*)(const AwkValue* args, long nargs, const AwkValue* caps, long ncaps,
                              const unsigned char* given, AwkValue* dst);

struct NimClosure : RtObject {
  NimClosureFn fn = nullptr;
  std::vector<AwkValue> caps;
  std::vector<std::string> params;

  NimClosure() : RtObject(RtTag::rtCallable, &destroyBox) {}
  static bool holds(const RtObject* o) noexcept {
    return o && o->tag == RtTag::rtCallable && o->destroy == &destroyBox;
  }

 private:
  static void destroyBox(RtObject* o) { delete static_cast<NimClosure*>(o); }
};

NimClosure* asNimClosure(const AwkValue& v) noexcept {
  return v.extKind == vekCallable && NimClosure::holds(v.extRef)
             ? static_cast<NimClosure*>(v.extRef)
             : nullptr;
}

AwkValue callNimClosure(const NimClosure& c, const AwkValue* args, size_t n) {
  AwkValue r;
  c.fn(args, long(n), c.caps.empty() ? nullptr : c.caps.data(), long(c.caps.size()), nullptr, &r);
  return r;
}

NimClosure& requireCallable(const AwkValue& f, std::string_view label) {
  NimClosure* c = asNimClosure(f);
  if (!c) throw ValueError("ombrix: " + std::string(label) + " expects a callable function");
  return *c;
}

CollCallback callbackOf(NimClosure& c) {
  return CollCallback{[](void* env, const AwkValue* args, size_t n) {
                        return callNimClosure(*static_cast<NimClosure*>(env), args, n);
                      },
                      &c};
}

AwkValue runRow(const NimCollRow& r, const AwkValue* a, size_t n) {
  switch (r.shape) {
    case osUnary:
      return r.op1(a[0]);
    case osBinary:
      return r.op2(a[0], a[1]);
    case osTernary:
      return r.op3(a[0], a[1], a[2]);
    case osHof: {
      NimClosure& c = requireCallable(a[1], r.name);
      return r.hof(a[0], callbackOf(c));
    }
    case osReduce: {
      NimClosure& c = requireCallable(a[2], r.name);
      return awkReduce(a[0], a[1], callbackOf(c));
    }
    case osFind: {
      // A byte string's find searches for the second value's bytes.
      if (a[0].extKind == vekBytes && a[0].extRef) return bytesFind(a[0], a[1], 0);
      NimClosure& c = requireCallable(a[1], r.name);
      return awkFind(a[0], callbackOf(c));
    }
    // The path forms take their one-key step themselves.
    case osGetPath:
      return awkGetPath(a[0], a + 1, n - 1);
    case osExistsPath:
      return awkExistsPath(a[0], a + 1, n - 1);
    case osDeletePath:
      return awkDeletePath(a[0], a + 1, n - 1);
    case osSetPath:
      if (n < 3) throw ValueError("ombrix: " + std::string(r.name) + " needs a path and a value");
      return awkSetPath(a[0], a + 1, n - 2, a[n - 1]);
    // A parameter's own value changes (an inout or copy one), never what
    // it was bound from.
    case osIntentSetPath:
      if (n < 3) throw ValueError("ombrix: " + std::string(r.name) + " needs a path and a value");
      return awkIntentSetPath(a[0], a + 1, n - 2, a[n - 1]);
    // A new value: the root is left as it is.
    case osValueSetPath:
      if (n < 2) throw ValueError("ombrix: " + std::string(r.name) + " needs a path and a value");
      return awkValueSetPath(a[0], a + 1, n - 2, a[n - 1]);
  }
  return AwkValue();
}

// The slot `hint` names when it is the field's and holds a value.
const StructField* hintedPresentSlot(const DorrikinStruct& s, std::string_view f, long hint) {
  if (hint < 0 || size_t(hint) >= s.fieldNames.size() || s.fieldNames[size_t(hint)].view() != f)
    return nullptr;
  size_t h = size_t(hint);
  if (h >= s.fields.size() || h >= s.fieldPresent.size() || !s.fieldPresent[h]) return nullptr;
  return &s.fields[h];
}

// s.f as ombrix_nc_field reads it, by the hinted slot first.
AwkValue hintedField(const AwkValue& v, std::string_view f, long hint) {
  const DorrikinStruct* st = structOfValue(v);
  if (!st) return newAwkValueUninit();
  if (const StructField* slot = hintedPresentSlot(*st, f, hint)) return slotToValue(*slot);
  int64_t p = fieldOrdinal(st, f);
  if (p >= 0 && size_t(p) < st->fieldPresent.size() && st->fieldPresent[size_t(p)])
    return getStructField(st, f);
  return newAwkValueUninit();
}

}  // namespace

int nimCollOpArity(std::string_view name) {
  const NimCollRow* r = rowOf(name);
  return r ? arityOf(r->shape) : -1;
}

bool nimCollOpIsHof(std::string_view name) {
  const NimCollRow* r = rowOf(name);
  return r && (r->shape == osHof || r->shape == osReduce || r->shape == osFind);
}

bool nimCollOpIsPath(std::string_view name) {
  const NimCollRow* r = rowOf(name);
  return r && r->shape >= osGetPath;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// The value for a new binding: a copy-on-write collection is bound (or
// shared anew when already bound), as the interpreter's variable stores do.
void ombrix_nv_cow_share(void* dst, const void* v) {
  abiGuardVoid([&](AbiState&) { out(dst) = cowShareValue(*vals(v)); });
  abiReportPending();
}

// A function's result that outlives its frame (a global's, a caller's
// variable's, an element): a bound collection leaves as a share of its own.
void ombrix_nv_cow_return(void* dst, const void* v) {
  abiGuardVoid([&](AbiState&) { out(dst) = cowReturnValue(*vals(v)); });
  abiReportPending();
}

// A function's result its own let or parameter held, whose binding ends
// with the call: unbound, so the caller's binding takes it alone.
void ombrix_nv_cow_unbind(const void* v) {
  abiGuardVoid([&](AbiState&) { cowUnbindValue(*vals(v)); });
  abiReportPending();
}

// A variable bound to an alias parameter: the collection it holds leaves
// copy-on-write sharing, so stores through the alias show in it.
void ombrix_nv_cow_alias(void* v) {
  abiGuardVoid([&](AbiState&) { (void)cowAliasValue(*vals(v)); });
  abiReportPending();
}

void ombrix_nc_coll(int kind, const void* elems, long n, void* dst) {
  abiGuardVoid([&](AbiState&) {
    size_t m = n > 0 ? size_t(n) : 0;
    Ref<DorrikinCollection> c;
    switch (kind) {
      case ckSet:
        c = newSetCollection(vals(elems), m);
        break;
      case ckQueue:
        c = newQueueCollection(vals(elems), m);
        break;
      case ckDeque:
        c = newDequeCollection(vals(elems), m);
        break;
      default:
        c = newListCollection(vals(elems), m);
        break;
    }
    out(dst) = newAwkValue(c.get());
  });
  abiReportPending();
}

void ombrix_nc_dict(const void* keys, const void* values, long n, void* dst) {
  abiGuardVoid([&](AbiState&) {
    size_t m = n > 0 ? size_t(n) : 0;
    out(dst) = newAwkValue(newDictCollection(vals(keys), m, vals(values), m).get());
  });
  abiReportPending();
}

// A refused change of a collection (a frozen one, a wrong element type) ends
// the program with the interpreter's message, as the in-place members do.
void ombrix_nc_op(const char* name, long nameLen, const void* args, long n, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view nm = view(name, nameLen);
    const NimCollRow* r = rowOf(nm);
    if (!r) throw std::runtime_error("no such collection operation: " + std::string(nm));
    size_t m = n > 0 ? size_t(n) : 0;
    int want = arityOf(r->shape);
    if ((want >= 0 && m != size_t(want)) || (want < 0 && m < 2))
      throw std::runtime_error("wrong argument count for " + std::string(nm));
    out(dst) = runRow(*r, vals(args), m);
  });
  abiReportPending();
}

// base[k1, k2 ...]: a typed dict answers its own element (the uninitialised
// value when absent); everything else walks the path. Reads never extend.
void ombrix_nc_elem(const void* base, const void* keys, long n, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    const AwkValue& b = *vals(base);
    const AwkValue* k = vals(keys);
    // One byte of a bytes value; later subscripts are ignored.
    if (b.extKind == vekBytes && b.extRef) {
      out(dst) = bytesGetIndex(b, n > 0 ? toNum(k[0]) : 0.0);
      return;
    }
    refuseScalarSubscript(b);
    out(dst) = awkReadElem(b, k, size_t(n > 0 ? n : 0));
  });
  abiReportPending();
}

void ombrix_nc_set_elem(const void* base, const void* keys, long n, const void* v, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    const AwkValue& b = *vals(base);
    if (b.extKind == vekBytes && b.extRef) {
      out(dst) = bytesSetIndex(b, n > 0 ? toNum(vals(keys)[0]) : 0.0, toNum(*vals(v)));
      return;
    }
    if (n <= 0) throw ValueError("ombrix: cannot assign an element without a subscript");
    refuseScalarSubscript(b);
    out(dst) = awkSetPath(b, vals(keys), size_t(n), *vals(v));
  });
  abiReportPending();
}

// base[k ...] op= r on an element of a collection of integers (op 0 add,
// 1 subtract, 2 multiply), in int64 and saturating (abiElemIntUpdate): the
// new value, or with postfix the old one.
long long ombrix_nc_elem_update_int(const void* base, const void* keys, long n, int op, long long r,
                                    int postfix) {
  long long res = abiGuardEnding(0LL, [&](AbiState&) {
    const AwkValue& b = *vals(base);
    refuseScalarSubscript(b);
    size_t m = size_t(n > 0 ? n : 0);
    // Read where the store writes: under the key the key type makes.
    AwkValue one = m == 1 ? awkStoredKey(b, vals(keys)[0]) : AwkValue();
    const AwkValue* ks = m == 1 ? &one : vals(keys);
    AwkValue old = awkReadElem(b, ks, m);
    int64_t nv = abiElemIntUpdate(old, op, int64_t(r));
    (void)awkSetPath(b, ks, m, newAwkValue(nv));
    return (long long)(postfix ? abiElemInt(old) : nv);
  });
  abiReportPending();
  return res;
}

// base[key] += delta in one call, on an element of a collection or a byte
// of a bytes value: the old number, or the new one (a byte stores the low
// byte of the sum, and the step still gives the sum, as the interpreter's).
double ombrix_nc_elem_step_num(const void* base, const void* key, double delta, int returnOld) {
  double res = abiGuardEnding(0.0, [&](AbiState&) {
    const AwkValue& b = *vals(base);
    const AwkValue* k = vals(key);
    double old = 0;
    if (b.extKind == vekBytes && b.extRef) {
      const double at = toNum(*k);
      old = toNum(bytesGetIndex(b, at));
      (void)bytesSetIndex(b, at, old + delta);
    } else {
      refuseScalarSubscript(b);
      const AwkValue at = awkStoredKey(b, *k);
      old = toNum(awkReadElem(b, &at, 1));
      (void)awkSetPath(b, &at, 1, newAwkValueNum(old + delta));
    }
    return returnOld ? old : old + delta;
  });
  abiReportPending();
  return res;
}

void ombrix_nc_stored_key(const void* base, const void* key, void* dst) {
  abiGuardEndingVoid([&](AbiState&) { out(dst) = awkStoredKey(*vals(base), *vals(key)); });
  abiReportPending();
}

int ombrix_nc_has_elem(const void* base, const void* keys, long n) {
  int r = abiGuardEnding(0, [&](AbiState&) {
    // A scalar refuses the subscript, as it would the array it makes.
    refuseScalarSubscript(*vals(base));
    return abiValueHasElem(*vals(base), vals(keys), size_t(n > 0 ? n : 0)) ? 1 : 0;
  });
  abiReportPending();
  return r;
}

void ombrix_nc_del_elem(const void* base, const void* keys, long n) {
  abiGuardEndingVoid(
      [&](AbiState&) { awkDeletePath(*vals(base), vals(keys), size_t(n > 0 ? n : 0)); });
  abiReportPending();
}

// A lambda's parameter used as an array: anything but a collection, bytes
// or a range ends the run, the unset value included.
void ombrix_nc_scalar_param(const void* v) {
  abiGuardEndingVoid([&](AbiState&) { refuseParamSubscript(*vals(v)); });
  abiReportPending();
}

// The value holds a collection (for the element routes of a scalar name).
int ombrix_nc_is_coll(const void* v) {
  const AwkValue& x = *vals(v);
  return x.extKind == vekCollection && x.extRef && x.extRef->tag == RtTag::rtCollection ? 1 : 0;
}

// The keys a for-in over a collection walks: a dict's or set's keys, a
// list's positions from 0, as one list value.
void ombrix_nc_loop_keys(const void* v, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    const AwkValue& x = *vals(v);
    DorrikinCollection* c = heldCollection(x);
    if (!c) {
      out(dst) = newAwkValue(newListCollection(nullptr, 0).get());
      return;
    }
    if (c->kind == ckDict || c->kind == ckSet) {
      out(dst) = awkKeys(x);
      return;
    }
    int64_t len = int64_t(toNum(awkLengthCollection(x)));
    std::vector<AwkValue> ks;
    ks.reserve(size_t(len > 0 ? len : 0));
    for (int64_t i = 0; i < len; ++i) ks.push_back(newAwkValue(Str(std::to_string(i)).view()));
    out(dst) = newAwkValue(newListCollection(ks.data(), ks.size()).get());
  });
  abiReportPending();
}

// A struct of a registered type from its positional values: values past the
// fields are dropped, fields past the values stay absent.
void ombrix_nc_struct(const char* type, long typeLen, const void* args, long n, void* dst) {
  abiGuardVoid([&](AbiState&) {
    std::string_view t = view(type, typeLen);
    const std::vector<Str>* names = registeredStructFields(t);
    size_t fieldCount = names ? names->size() : 0;
    size_t argCount = n > 0 ? size_t(n) : 0;
    size_t m = argCount < fieldCount ? argCount : fieldCount;
    std::vector<StructField> slots;
    slots.reserve(m);
    for (size_t i = 0; i < m; ++i)
      slots.push_back(valueToSlot(registeredFieldSlot(t, int64_t(i)), vals(args)[i]));
    out(dst) = newStructValueNative(t, names ? names->data() : nullptr, fieldCount, slots.data(),
                                    slots.size());
  });
  abiReportPending();
}

// s.f: a missing or unset field, or a value that is no struct, reads as the
// uninitialised value.
void ombrix_nc_field(const void* v, const char* field, long fieldLen, void* dst) {
  abiGuardVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    const DorrikinStruct* st = structOfValue(*vals(v));
    int64_t p = st ? fieldOrdinal(st, f) : -1;
    if (p >= 0 && size_t(p) < st->fieldPresent.size() && st->fieldPresent[size_t(p)])
      out(dst) = getStructField(st, f);
    else
      out(dst) = newAwkValueUninit();
  });
  abiReportPending();
}

// s.f = v on a struct value; a frozen struct or final field ends the program.
void ombrix_nc_set_field(const void* target, const char* field, long fieldLen, const void* v) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    setStructField(&abiStructStoreTarget(*vals(target), f), f, *vals(v));
  });
  abiReportPending();
}

// The reads and stores below take the field's slot position the program's
// declarations give it (`hint`); a struct whose slot there is another
// field's is reached by name. What they read, store and yield is what the
// by-name operations above do.
void ombrix_nc_field_ord(const void* v, const char* field, long fieldLen, long hint, void* dst) {
  abiGuardVoid([&](AbiState&) { out(dst) = hintedField(*vals(v), view(field, fieldLen), hint); });
  abiReportPending();
}

// The number of s.f: an int or float slot's without a value in between.
double ombrix_nc_field_num(const void* v, const char* field, long fieldLen, long hint) {
  double r = 0.0;
  abiGuardVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    const DorrikinStruct* st = structOfValue(*vals(v));
    const StructField* slot = st ? hintedPresentSlot(*st, f, hint) : nullptr;
    if (slot && slot->kind() == sfInt)
      r = slot->isUnsignedInt() ? double(uint64_t(slot->intValue())) : double(slot->intValue());
    else if (slot && slot->kind() == sfFloat)
      r = slot->floatValue();
    else
      r = toNum(hintedField(*vals(v), f, hint));
  });
  abiReportPending();
  return r;
}

// The integer of s.f where the program's declarations make it a signed
// integer operand: an int slot's whole 64 bits, a float's truncation, and 0
// for an absent field or a value of no struct, as such an operand counts.
long long ombrix_nc_field_int(const void* v, const char* field, long fieldLen, long hint) {
  long long r = 0;
  abiGuardVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    const DorrikinStruct* st = structOfValue(*vals(v));
    const StructField* slot = st ? hintedPresentSlot(*st, f, hint) : nullptr;
    if (st && !slot) {
      int64_t p = fieldOrdinal(st, f);
      if (p >= 0 && size_t(p) < st->fields.size() && size_t(p) < st->fieldPresent.size() &&
          st->fieldPresent[size_t(p)])
        slot = &st->fields[size_t(p)];
    }
    if (slot && slot->kind() == sfInt)
      r = slot->intValue();
    else if (slot)
      r = truncSatI64(toNum(hintedField(*vals(v), f, hint)));
  });
  abiReportPending();
  return r;
}

void ombrix_nc_set_field_ord(const void* target, const char* field, long fieldLen, long hint,
                             const void* v) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    setStructFieldOrdinal(&abiStructStoreTarget(*vals(target), f), f, hint, *vals(v));
  });
  abiReportPending();
}

void ombrix_nc_set_field_num(const void* target, const char* field, long fieldLen, long hint,
                             double x) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    setStructFieldOrdinal(&abiStructStoreTarget(*vals(target), f), f, hint, newAwkValueNum(x));
  });
  abiReportPending();
}

// A compound store's check of its target, made before its right side runs.
void ombrix_nc_store_target(const void* target, const char* field, long fieldLen) {
  abiGuardEndingVoid(
      [&](AbiState&) { abiStructStoreTarget(*vals(target), view(field, fieldLen)); });
  abiReportPending();
}

// s.f op= x and the steps: the struct module's operator over a number,
// the number of what it yields.
double ombrix_nc_field_op_num(const void* target, const char* field, long fieldLen, long hint,
                              const char* op, long opLen, double x) {
  double r = 0.0;
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    abiStructStoreTarget(*vals(target), f);
    r = toNum(structFieldOpOrdinal(*vals(target), f, hint, view(op, opLen), newAwkValueNum(x)));
  });
  abiReportPending();
  return r;
}

// The same with its value whole: an int field's integer past 2^53.
void ombrix_nc_field_op_ord(const void* target, const char* field, long fieldLen, long hint,
                            const char* op, long opLen, const void* rhs, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    abiStructStoreTarget(*vals(target), f);
    AwkValue r;
    if (!missingFieldStep(*vals(target), f, view(op, opLen), r))
      r = structFieldOpOrdinal(*vals(target), f, hint, view(op, opLen), *vals(rhs));
    out(dst) = std::move(r);
  });
  abiReportPending();
}

// s.f += v, s.f++ and the like: the struct module's operator, which keeps
// the frozen and final rules and the field's slot kind.
void ombrix_nc_field_op(const void* target, const char* field, long fieldLen, const char* op,
                        long opLen, const void* rhs, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    std::string_view f = view(field, fieldLen);
    abiStructStoreTarget(*vals(target), f);
    AwkValue r;
    if (!missingFieldStep(*vals(target), f, view(op, opLen), r))
      r = structFieldOp(*vals(target), f, view(op, opLen), *vals(rhs));
    out(dst) = std::move(r);
  });
  abiReportPending();
}

// `params`: the parameters' names, each ended by a comma.
void ombrix_nc_closure(void* fn, const void* caps, long ncaps, const char* params, long paramsLen,
                       void* dst) {
  abiGuardVoid([&](AbiState&) {
    auto c = makeRef<NimClosure>();
    c->fn = reinterpret_cast<NimClosureFn>(fn);
    if (ncaps > 0) c->caps.assign(vals(caps), vals(caps) + ncaps);
    std::string_view ps = view(params, paramsLen);
    for (size_t at = 0, end; (end = ps.find(',', at)) != std::string_view::npos; at = end + 1)
      c->params.emplace_back(ps.substr(at, end - at));
    out(dst) = newAwkValueCallable(c.get());
  });
  abiReportPending();
}

// The collection a declaration typed Set, List, Dict, Queue or Deque binds
// takes the declared element and key types and mode; any other value is
// bound unchanged. Where lets bind copy-on-write (native set), the value is
// bound first, so tagging never retypes a collection another variable
// holds, then left unbound for the variable that takes it.
void ombrix_nc_tag(const void* v, const char* elem, long elemLen, const char* key, long keyLen,
                   const char* mode, long modeLen, int native, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    const AwkValue& x = *vals(v);
    if (x.extKind != vekCollection) {
      out(dst) = x;
      return;
    }
    std::string_view e = view(elem, elemLen), k = view(key, keyLen), m = view(mode, modeLen);
    if (!native) {
      out(dst) = awkTagCollection(x, e, k, m);
      return;
    }
    AwkValue bound = awkTagCollectionNative(cowShareValue(x), e, k, m);
    if (DorrikinCollection* c = heldCollection(bound))
      if (c->cowBuffer) c->cowBound = false;
    out(dst) = bound;
  });
  abiReportPending();
}

// The value a `copy` parameter binds: a collection copied deeply (bound
// copy-on-write where variables bind so), any other value as it is.
void ombrix_nc_intent_copy(const void* v, int bound, void* dst) {
  abiGuardEndingVoid([&](AbiState&) { out(dst) = awkIntentCopy(*vals(v), bound != 0); });
  abiReportPending();
}

// u8(x), f32(x) and the other typed conversions of a number.
double ombrix_nc_coerce(const char* type, long typeLen, double x) {
  return ombrixCoerceNumeric(view(type, typeLen), x);
}

// f(args) of a function value; anything else ends the run.
void ombrix_nc_invoke(const void* fn, const void* args, long n, void* dst) {
  NimClosure* c = asNimClosure(*vals(fn));
  if (!c) abiExit(2, "ombrix: runtime error: call of a non-callable value");
  Ref<NimClosure> hold(c);
  out(dst) = callNimClosure(*c, vals(args), size_t(n > 0 ? n : 0));
}

// The callee of a call of a function value, checked before its arguments
// run: any other value fails the call with the message given.
void ombrix_nc_check_callable(const void* fn, const char* msg, long msgLen) {
  if (asNimClosure(*vals(fn))) return;
  abiGuardEndingVoid([&](AbiState&) { throw ValueError(std::string(view(msg, msgLen))); });
}

// f.(args) with named arguments: `names` holds each argument's name (empty
// for a positional one), each ended by a comma. Each named argument binds
// the parameter of its name, the others the next positions.
void ombrix_nc_invoke_named(const void* fn, const void* args, long n, const char* names,
                            long namesLen, void* dst) {
  abiGuardEndingVoid([&](AbiState&) {
    NimClosure* c = asNimClosure(*vals(fn));
    if (!c) throw ValueError("ombrix: runtime error: call of a non-callable value");
    Ref<NimClosure> hold(c);
    std::vector<std::string> argNames;
    std::string_view ns = view(names, namesLen);
    for (size_t at = 0, end; (end = ns.find(',', at)) != std::string_view::npos; at = end + 1)
      argNames.emplace_back(ns.substr(at, end - at));
    const size_t argc = size_t(n > 0 ? n : 0);
    const size_t np = c->params.size();
    std::vector<AwkValue> bound(np);
    std::vector<unsigned char> given(np, 0);
    // As the interpreter binds them: a positional argument takes the next
    // position, whatever names bound before it.
    size_t positional = 0;
    for (size_t k = 0; k < argc; ++k) {
      const std::string_view nm = k < argNames.size() ? std::string_view(argNames[k]) : "";
      size_t i = positional;
      if (nm.empty()) {
        ++positional;
      } else {
        i = 0;
        while (i < np && c->params[i] != nm) ++i;
        if (i == np)
          throw ValueError("lambda call: call has no parameter named '" + std::string(nm) + "'");
        if (given[i])
          throw ValueError("lambda call: parameter '" + std::string(nm) +
                           "' is bound more than once");
      }
      if (i >= np) continue;
      bound[i] = vals(args)[k];
      given[i] = 1;
    }
    AwkValue r;
    c->fn(bound.data(), long(np), c->caps.empty() ? nullptr : c->caps.data(), long(c->caps.size()),
          given.data(), &r);
    out(dst) = std::move(r);
  });
}

}  // extern "C"
