// Interpreter-only runtime procedures: the VM's integer-text test, lazy
// fields, maths over values, getline reads and input progress, the struct
// procedures and the element type of a collection. Kept apart from the tree
// walker because the collection header cannot share a unit with the syntax tree.
#include "interp/support/interp_procs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/collections/collection_box.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/mathfuncs.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

bool strEqualsInt(std::string_view s, int64_t n) noexcept {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  // Work on the magnitude as unsigned so that INT64_MIN needs no special case.
  uint64_t u = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
  do {
    *--p = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--p = '-';
  size_t len = size_t(end - p);
  return s.size() == len && std::memcmp(s.data(), p, len) == 0;
}

AwkValue* lazyFieldPtr(RecordFields& rf, int64_t n) {
  // The record module's field read is exactly this: bounds, the pending
  // split done once, the value built on first use and cached.
  return getField(rf, n);
}

// Truncation toward zero at every magnitude, as AWK gives it: int(2^70) is
// 2^70, not a saturated 2^63 (native integer contexts saturate on their own).
double awkIntNum(double x) noexcept {
  if (std::isnan(x)) return 0;
  return std::trunc(x);
}

AwkValue awkInt(const AwkValue& v) { return newAwkValueNum(awkIntNum(toNum(v))); }
AwkValue awkSin(const AwkValue& v) { return newAwkValueNum(std::sin(toNum(v))); }
AwkValue awkCos(const AwkValue& v) { return newAwkValueNum(std::cos(toNum(v))); }
AwkValue awkExp(const AwkValue& v) { return newAwkValueNum(std::exp(toNum(v))); }
AwkValue awkLog(const AwkValue& v) { return newAwkValueNum(std::log(toNum(v))); }
AwkValue awkSqrt(const AwkValue& v) { return newAwkValueNum(std::sqrt(toNum(v))); }
AwkValue awkAtan2(const AwkValue& y, const AwkValue& x) {
  return newAwkValueNum(std::atan2(toNum(y), toNum(x)));
}
AwkValue awkSrandValue(const AwkValue& v) { return awkSrand(v); }

GetlineRecord readGetlineRecord(GetlineSource* src, std::string_view rs) {
  GetlineRecord r;
  if (!src) return r;
  if (readRecordInto(src, rs, r.text)) {
    r.status = 1;
  } else {
    r.status = 0;
    r.text.clear();
  }
  return r;
}

std::pair<int64_t, int64_t> inputProgress(GetlineSource* src) noexcept {
  if (!src) return {-1, -1};
  return readerFilePosition(*src);
}

void registerStructFinalFields(std::string_view type, const std::vector<Str>& names) {
  for (const Str& n : names) registerStructFinalField(type, n.view());
}

void assignStructField(const AwkValue& target, std::string_view field, const AwkValue& v) {
  if (target.extKind != vekStruct) return;
  if (DorrikinStruct* s = asDorrikinStruct(target.extRef)) setStructField(s, field, v);
}

AwkValue constructStruct(std::string_view type, const Str* fieldNames, size_t fieldCount,
                         const AwkValue* args, size_t argCount) {
  size_t n = argCount < fieldCount ? argCount : fieldCount;
  std::vector<StructField> slots;
  slots.reserve(n);
  for (size_t i = 0; i < n; ++i)
    slots.push_back(valueToSlot(registeredFieldSlot(type, int64_t(i)), args[i]));
  return newStructValueNative(type, fieldNames, fieldCount, slots.data(), slots.size());
}

Str collElemTypeOf(const RtObject* coll) noexcept {
  if (!coll || coll->tag != RtTag::rtCollection) return Str();
  return static_cast<const DorrikinCollection*>(coll)->elemType;
}

}  // namespace ombrix
