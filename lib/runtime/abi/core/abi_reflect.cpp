// String scans, JSON and reflection for compiled programs: the subject of a
// scan is read in place from a value handle, a global slot or a local slot;
// JSON and reflection results come back as new value handles.
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/json/json_native_print.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/enums_reflect.hpp"

using namespace ombrix;

namespace {

// The subject of a scan: a table entry or a slot, read in place.
enum ScanSubject { ssHandle, ssGlobal, ssLocal };

// Returns a reference into the live storage, so no copy of a long subject is made per scan. The
// reference holds only while that storage stays put, which is why callers finish with it before
// they push a result. ssHandle is taken by the default branch, so an unlisted value of from would
// be read as a handle too.
const AwkValue& subjectOf(AbiState& s, ScanSubject from, int i) {
  switch (from) {
    case ssGlobal:
      return abiGlobal(s, i);
    case ssLocal:
      return abiLocal(s, i);
    default:
      return abiValueAt(s, i);
  }
}

// A number given as a handle: the entry itself caches its parsed number.
double numberAt(AbiState& s, int h) { return toNum(abiValueAt(s, h)); }
// A text given as a handle: a fresh string; the entry is left as it is.
Str textAt(AbiState& s, int h) { return toStr(static_cast<const AwkValue&>(abiValueAt(s, h))); }

// Shared by the handle, global and local entry points. Only ssHandle reads startHandle; the slot
// forms already have the position as a double. With from ssGlobal, subj 3 and start 2.0, global
// slot 3 is searched from 2.0 and startHandle, passed as 0, is not looked up.
double indexFrom(ScanSubject from, int subj, int needle, double start, int startHandle) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = subjectOf(s, from, subj);
    // t must be a named local: the scan gets only a view of its bytes, which have to outlive the
    // call below. The needle's text is taken before numberAt can cache anything in an entry, which
    // matters if both handles are the same.
    Str t = textAt(s, needle);
    double st = from == ssHandle ? numberAt(s, startHandle) : start;
    return awkStrIndexFromValue(v, t.view(), st);
  });
}

// Chooses between pos and posHandle as indexFrom does, but tests the needle at that one position
// instead of searching onward from it.
double prefixAt(ScanSubject from, int subj, int needle, double pos, int posHandle) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = subjectOf(s, from, subj);
    Str t = textAt(s, needle);
    double p = from == ssHandle ? numberAt(s, posHandle) : pos;
    return awkStrPrefixAtValue(v, t.view(), p);
  });
}

double startsWith(ScanSubject from, int subj, int prefix) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = subjectOf(s, from, subj);
    Str t = textAt(s, prefix);
    return awkStrStartsWithValue(v, t.view());
  });
}

double endsWith(ScanSubject from, int subj, int suffix) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = subjectOf(s, from, subj);
    Str t = textAt(s, suffix);
    return awkStrEndsWithValue(v, t.view());
  });
}

// Op is a template argument, so each wrapper below is its own instantiation with its function
// fixed at compile time. The result is finished in r before the push, so the reference to the
// operand is no longer in use if the table grows.
template <AwkValue (*Op)(const AwkValue&)>
int unaryToHandle(int h) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue r = Op(abiValueAt(s, h));
    return abiPushValue(s, std::move(r));
  });
}

// Holds references to x and y while looking up c, which relies on a lookup not moving the table's
// entries. Equal handles are fine, since Op sees its operands as const.
template <AwkValue (*Op)(const AwkValue&, const AwkValue&, const AwkValue&)>
int ternaryToHandle(int a, int b, int c) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, a);
    const AwkValue& y = abiValueAt(s, b);
    AwkValue r = Op(x, y, abiValueAt(s, c));
    return abiPushValue(s, std::move(r));
  });
}

}  // namespace

extern "C" {

// ---- string scans ----

double ombrix_bi_str_scan_class(int subj, int start, int cls) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& v = abiValueAt(s, subj);
    // A separate statement makes start convert before cls; as two arguments of one call, their
    // order would be unspecified in C++.
    double st = numberAt(s, start);
    return awkStrScanClassValue(v, st, numberAt(s, cls));
  });
}

// The literal 0 fills the double position, unused for a handle subject; the slot forms below fill
// the handle position instead.
double ombrix_bi_str_index_from(int subj, int needle, int start) {
  return indexFrom(ssHandle, subj, needle, 0, start);
}
double ombrix_bi_str_prefix_at(int subj, int needle, int pos) {
  return prefixAt(ssHandle, subj, needle, 0, pos);
}
double ombrix_g_str_index_from(int slot, int needle, double start) {
  return indexFrom(ssGlobal, slot, needle, start, 0);
}
double ombrix_l_str_index_from(int slot, int needle, double start) {
  return indexFrom(ssLocal, slot, needle, start, 0);
}
double ombrix_g_str_prefix_at(int slot, int needle, double pos) {
  return prefixAt(ssGlobal, slot, needle, pos, 0);
}
double ombrix_l_str_prefix_at(int slot, int needle, double pos) {
  return prefixAt(ssLocal, slot, needle, pos, 0);
}
double ombrix_bi_str_starts_with(int subj, int prefix) {
  return startsWith(ssHandle, subj, prefix);
}
double ombrix_bi_str_ends_with(int subj, int suffix) { return endsWith(ssHandle, subj, suffix); }
double ombrix_g_str_starts_with(int slot, int prefix) { return startsWith(ssGlobal, slot, prefix); }
double ombrix_l_str_starts_with(int slot, int prefix) { return startsWith(ssLocal, slot, prefix); }
double ombrix_g_str_ends_with(int slot, int suffix) { return endsWith(ssGlobal, slot, suffix); }
double ombrix_l_str_ends_with(int slot, int suffix) { return endsWith(ssLocal, slot, suffix); }

// ---- JSON ----

int ombrix_bi_json_stringify(int h) { return unaryToHandle<awkJsonStringify>(h); }

int ombrix_bi_json_parse(int h) {
  // A malformed document ends the program with the parser's message.
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue r = awkJsonParse(abiValueAt(s, h));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bi_json_native_parse(int text, int depth, int numbersAsText, int rejectDuplicates,
                                int strictSurrogates) {
  return abiGuard(0, [&](AbiState& s) {
    const int hs[5] = {text, depth, numbersAsText, rejectDuplicates, strictSurrogates};
    // Each handle goes through abiValueAt first because the indexing below checks nothing itself:
    // a handle of -1 cast to size_t would become the largest index.
    for (int h : hs) abiValueAt(s, h);
    // A reference to the table, not a copy, so all five operands must be used before the push.
    const std::vector<AwkValue>& t = s.ombrixVals;
    AwkValue r = awkJsonNativeParse(t[size_t(text)], t[size_t(depth)], t[size_t(numbersAsText)],
                                    t[size_t(rejectDuplicates)], t[size_t(strictSurrogates)]);
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bi_json_native_stringify(int h) { return unaryToHandle<awkJsonNativeStringify>(h); }

// ---- reflection ----

int ombrix_bi_fields(int h) { return unaryToHandle<awkStructFields>(h); }
int ombrix_bi_struct_type(int h) { return unaryToHandle<awkStructType>(h); }
int ombrix_bi_type_name(int h) { return unaryToHandle<awkTypeName>(h); }

// Takes a local slot, not a handle, so unaryToHandle does not fit; the local is read in place
// without first getting a table entry.
int ombrix_bi_type_name_local(int slot) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue r = awkTypeName(abiLocal(s, slot));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bi_get_field(int h, int name) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& v = abiValueAt(s, h);
    AwkValue r = awkStructGetField(v, abiValueAt(s, name));
    return abiPushValue(s, std::move(r));
  });
}

// Runs under abiGuardEnding, like ombrix_bi_json_parse and unlike ombrix_bi_get_field. The
// setter's result goes into a new entry and is not assigned back to h here, so the caller
// continues with the returned handle.
int ombrix_bi_set_field(int h, int name, int v) {
  return abiGuardEnding(0, [&](AbiState& s) {
    const AwkValue& target = abiValueAt(s, h);
    const AwkValue& key = abiValueAt(s, name);
    AwkValue r = awkStructSetField(target, key, abiValueAt(s, v));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bi_make_struct(int type, int names, int values) {
  return ternaryToHandle<awkMakeStruct>(type, names, values);
}
int ombrix_bi_enum_info(int h) { return unaryToHandle<awkEnumInfo>(h); }
int ombrix_bi_make_enum(int type, int variant, int ordinal) {
  return ternaryToHandle<awkMakeEnum>(type, variant, ordinal);
}

}  // extern "C"
