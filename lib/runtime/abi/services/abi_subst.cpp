// sub and gsub of compiled programs, one entry per kind of target: $0, a
// global, a local, an array element, a field. The target changes only when
// something was replaced; a field store rebuilds $0 as an assignment does.
#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_nstr.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_field_store.hpp"
#include "runtime/abi/services/abi_regex.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// awkSub tells only whether it replaced; turning that into 1 or 0 lets the callers test the count
// in one way for both forms.
double abiSubstitute(const Regex& re, std::string_view r, int flag, AwkValue& target) {
  if (flag) return double(awkGsub(re, r, target));
  return awkSub(re, r, target) ? 1.0 : 0.0;
}

namespace {

// The substitution writes straight into the slot, so slotOf must return a reference; that is why
// the lambdas passed in spell out `-> AwkValue&`. The id is checked first, and an unknown one
// gives 0 without the slot being looked up.
template <class F>
double onSlot(int id, ombrix_nstr_t repl, int flag, F&& slotOf) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    return abiSubstitute(*re, nstrView(repl), flag, slotOf(s));
  });
}

// An element named as a target exists afterwards, replaced in or not, as
// the interpreter's reference to it makes it.
double onElement(AbiState& s, const Regex& re, std::string_view repl, int flag, int h,
                 std::string_view key) {
  // Must come before the lookup: elements still in the pooled store have to be in the array itself
  // to be found below.
  abiFlushIfPooled(s, h);
  AbiArr a = abiArrayOf(s, h);
  // Indexing creates a missing element and yields a reference, so the change is made in place and
  // needs no store afterwards.
  if (a.ga) return abiSubstitute(re, repl, flag, (*a.ga)[key]);
  bool had = a.ia ? a.ia->contains(key) : a.na->contains(key);
  // A missing key starts as empty text, not as 0, so a pattern such as /0/ does not match in it.
  AwkValue v = !had   ? newAwkValue(Str())
               : a.ia ? newAwkValueNum(a.ia->get(key))
                      : a.na->arrGetBoxedStr(key);
  double n = abiSubstitute(re, repl, flag, v);
  // v is a copy, so a replacement has to be written back, as a number: 105 with /0/ replaced by
  // "2" becomes "125" and is stored as 125. A missing key is stored even without a match, as 0,
  // the number of the empty text.
  if (n > 0 || !had) {
    if (a.ia)
      a.ia->set(key, toNum(v));
    else
      a.na->set(key, toNum(v));
  }
  return n;
}

double subRecord(int id, ombrix_nstr_t repl, int flag) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    // A record currently held as a number is taken from that number, any other from its text.
    AwkValue v = abiRecordIsNumber(s) ? newAwkValueNum(s.gOmbrixRecordNum)
                                      : newAwkValue(ombrixCurrentRecordText(s));
    double n = abiSubstitute(*re, nstrView(repl), flag, v);
    // Without a replacement the record is not assigned at all, so $0 and its fields stay as they
    // are.
    if (n > 0) abiAssignRecord(s, toStr(v), v);
    return n;
  });
}

double subGlobal(int id, ombrix_nstr_t repl, int slot, int flag) {
  return onSlot(id, repl, flag, [&](AbiState& s) -> AwkValue& { return abiGlobal(s, slot); });
}

double subLocal(int id, ombrix_nstr_t repl, int slot, int flag) {
  return onSlot(id, repl, flag, [&](AbiState& s) -> AwkValue& { return abiLocal(s, slot); });
}

// An unknown id returns before onElement runs, so in that case the key is not created.
double subElement(int id, ombrix_nstr_t repl, int h, ombrix_nstr_t key, int flag) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    return onElement(s, *re, nstrView(repl), flag, h, nstrView(key));
  });
}

double subField(int id, ombrix_nstr_t repl, int i, int flag) {
  return abiGuard(0.0, [&](AbiState& s) {
    Regex* re = abiRegexById(s, id);
    if (!re) return 0.0;
    // The work is done on a copy; the record sees nothing of it until one of the stores below.
    AwkValue v = ombrixFieldValue(s, i);
    double n = abiSubstitute(*re, nstrView(repl), flag, v);
    if (n == 0) return 0.0;
    // Index 0 is the whole record and takes the record's assignment, its text made with CONVFMT;
    // any other index goes to the field store.
    if (i == 0)
      abiAssignRecord(s, ombrixConv(v, s.gOmbrixCONVFMT.view()), v);
    else
      abiStoreField(s, i, std::move(v));
    return n;
  });
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

// The _n forms take the replacement (and an element's key) with its length,
// so a NUL byte in them is kept.
extern "C" {

// The plain forms wrap their C strings and join the same path as the _n forms; such a text ends at
// its first NUL.
double ombrix_sub_rec(int id, const char* repl, int flag) {
  return subRecord(id, nstrOfCText(repl), flag);
}

double ombrix_sub_rec_n(int id, ombrix_nstr_t repl, int flag) { return subRecord(id, repl, flag); }

double ombrix_sub_var(int id, const char* repl, int slot, int flag) {
  return subGlobal(id, nstrOfCText(repl), slot, flag);
}

double ombrix_sub_var_n(int id, ombrix_nstr_t repl, int slot, int flag) {
  return subGlobal(id, repl, slot, flag);
}

double ombrix_sub_local(int id, const char* repl, int slot, int flag) {
  return subLocal(id, nstrOfCText(repl), slot, flag);
}

double ombrix_sub_local_n(int id, ombrix_nstr_t repl, int slot, int flag) {
  return subLocal(id, repl, slot, flag);
}

double ombrix_sub_arr(int id, const char* repl, int h, const char* key, int flag) {
  return subElement(id, nstrOfCText(repl), h, nstrOfCText(key), flag);
}

double ombrix_sub_arr_n(int id, ombrix_nstr_t repl, int h, ombrix_nstr_t key, int flag) {
  return subElement(id, repl, h, key, flag);
}

double ombrix_sub_field(int id, const char* repl, int i, int flag) {
  return subField(id, nstrOfCText(repl), i, flag);
}

double ombrix_sub_field_n(int id, ombrix_nstr_t repl, int i, int flag) {
  return subField(id, repl, i, flag);
}

}  // extern "C"
