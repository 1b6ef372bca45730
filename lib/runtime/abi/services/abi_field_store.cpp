// The field, record and NF stores of compiled programs: assigned fields live
// in RecordFields beside the split ones, as in the interpreter, and $0 is
// rebuilt on its next read with the OFS and CONVFMT in force at the store.
#include "runtime/abi/services/abi_field_store.hpp"

#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

[[noreturn]] void fieldRangeFailure(int64_t i) {
  throw AwkFieldError("trying to access out of range field " + std::to_string(i));
}

// The rebuild waits for a reader but takes the separators of now.
void markRebuild(AbiState& s) {
  abiForgetRecordType(s);
  s.gOmbrixRebuildOfs = s.gOmbrixOFS;
  s.gOmbrixRebuildConvfmt = s.gOmbrixCONVFMT;
  s.gOmbrixRecordDirty = true;
}

}  // namespace

void abiAssignRecord(AbiState& s, Str text, const AwkValue& v) {
  // Read before the install: v may be a field.
  abiAssignRecord(s, std::move(text), recordTypeOf(v), v.numVal);
}

void abiAssignRecord(AbiState& s, Str text, RecordType type, double num) {
  abiInstallRecord(s, std::move(text));
  s.gOmbrixRecordType = type;
  s.gOmbrixRecordNum = num;
  s.gOmbrixRecordDirty = false;
}

void abiStoreField(AbiState& s, int64_t i, AwkValue v) {
  if (i < 1 || i > kMaxFieldNumber) fieldRangeFailure(i);
  setField(s.gOmbrixRF, i, std::move(v));
  markRebuild(s);
}

void abiStoreNF(AbiState& s, int64_t n) {
  // NF = -1 names a field below the first: refused as $(-1) is.
  if (n < 0 || n > kMaxFieldNumber) fieldRangeFailure(n);
  setNF(s.gOmbrixRF, n);
  markRebuild(s);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_setfield_num(int i, double x) {
  abiGuardVoid([&](AbiState& s) {
    if (i == 0)
      abiAssignRecord(s, formatNum(s.gOmbrixCONVFMT.view(), x), rtNumber, x);
    else
      abiStoreField(s, i, newAwkValueNum(x));
  });
}

void ombrix_setfield_str(int i, const char* text) {
  abiGuardVoid([&](AbiState& s) {
    // An assigned text is a string, not input: "10" compares as text.
    if (i == 0)
      abiAssignRecord(s, Str(cText(text)), rtString, 0);
    else
      abiStoreField(s, i, newAwkValue(Str(cText(text))));
  });
}

void ombrix_setfield_vh(int i, int h) {
  abiGuardVoid([&](AbiState& s) {
    const AwkValue& v = abiValueAt(s, h);
    if (i == 0)
      abiAssignRecord(s, ombrixConv(v, s.gOmbrixCONVFMT.view()), v);
    else
      abiStoreField(s, i, AwkValue(v));
  });
}

void ombrix_set_nf(int n) {
  abiGuardVoid([&](AbiState& s) { abiStoreNF(s, n); });
}

double ombrix_field_incr(int i, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue v = ombrixFieldValue(s, i);
    double sum = toNum(v) + d;
    if (i == 0)
      abiAssignRecord(s, formatNum(s.gOmbrixCONVFMT.view(), sum), rtNumber, sum);
    else
      abiStoreField(s, i, newAwkValueNum(sum));
    return sum;
  });
}

}  // extern "C"
