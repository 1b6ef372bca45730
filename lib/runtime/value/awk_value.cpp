// Constructors, in-place setters and the strnum decision of `AwkValue`, plus
// the storage of the hook table and the byte-key table.
#include "runtime/value/awk_value.hpp"

#include <stdexcept>

#include "runtime/collections/collection_box.hpp"  // the collection constructor upcasts
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Builds `AwkValue`s by choosing the flags that tell which of text and number is valid and whether
// the value counts as a string. Boxed kinds go through one constructor that takes a reference,
// which the value's destructor gives back. Field text starts undecided, and `classifyValue`
// settles once whether it is a number. The append functions turn their target into a plain string.
constinit const std::array<Str, 257> ombrixByteKeyTab = ombrixMakeByteKeys();
ValueHooks valueHooks;
thread_local constinit NumFormatter cmpNumFormatter = nullptr;
thread_local Str cmpConvfmt;
thread_local constinit bool cmpConvfmtSet = false;

void initValueModule() noexcept {}

AwkValue newAwkValue(Str s) noexcept {
  AwkValue v;
  v.strVal = std::move(s);
  // Already classified, so text such as "10" built here stays a string and never reaches the
  // numeric test.
  v.flags = flagStrValid | flagIsStr | flagClassified;
  return v;
}

AwkValue newAwkValue(int64_t n) {
  AwkValue v;
  // The text keeps digits a double cannot: 9007199254740993 stays exact here, while `numVal`
  // rounds to 9007199254740992.
  v.strVal = int64ToStr(n);
  v.numVal = double(n);
  v.flags = flagStrValid | flagNumValid | flagClassified;
  return v;
}

AwkValue newAwkValueFromField(Str text) noexcept {
  AwkValue v;
  v.strVal = std::move(text);
  v.flags = flagStrValid | flagIsStr | flagFromFieldSrc;
  return v;
}

AwkValue newAwkValueUninit() noexcept {
  AwkValue v;
  v.flags = flagStrValid | flagNumValid | flagIsStr | flagFromFieldSrc;
  return v;
}

bool isUnsetValue(const AwkValue& v) noexcept {
  constexpr uint8_t kUnset = flagStrValid | flagNumValid | flagIsStr;
  // The two masked bits do not matter; the rest must be exactly 7. An uninitialised value has 23,
  // which leaves 7, but an empty field has 21, which leaves 5 and is not unset.
  return v.extKind == vekScalar && (v.flags & ~(flagClassified | flagFromFieldSrc)) == kUnset &&
         v.strVal.empty() && v.numVal == 0;
}

AwkValue newAwkValueBox(RtObject* box, uint8_t kind, uint8_t flags) noexcept {
  AwkValue v;
  // A null box is accepted and still gets its kind, so readers must test `extRef` as well as
  // `extKind`.
  if (box) box->retain();
  v.extRef = box;
  v.extKind = kind;
  v.flags = flags;
  return v;
}

AwkValue newAwkValue(DorrikinCollection* c) noexcept {
  return newAwkValueBox(c, vekCollection, flagClassified);
}
AwkValue newAwkValueStruct(RtObject* s) noexcept {
  return newAwkValueBox(s, vekStruct, flagClassified);
}
AwkValue newAwkValueCallable(RtObject* c) noexcept {
  return newAwkValueBox(c, vekCallable, flagClassified);
}
AwkValue newAwkValueBytes(RtObject* b) noexcept {
  return newAwkValueBox(b, vekBytes, flagClassified);
}
AwkValue newAwkValueVec(RtObject* vec) noexcept {
  return newAwkValueBox(vec, vekVec, flagIsStr | flagClassified);
}
AwkValue newAwkValueMapped(RtObject* m) noexcept {
  return newAwkValueBox(m, vekMappedFile, flagIsStr | flagClassified);
}

void raiseNegativeFieldLength() { throw std::out_of_range("ombrix: negative field length"); }

void appendStrBytes(AwkValue& v, const char* p, int64_t n) {
  if (!(v.flags & flagStrValid)) {
    // Build the new text aside: p may point into the stale string.
    Str text = formatDefaultNum(v.numVal);
    if (n > 0) text.append(p, size_t(n));
    v.strVal = std::move(text);
  } else if (n > 0) {
    v.strVal.appendShort(p, size_t(n));
  }
  v.flags = flagStrValid | flagIsStr | flagClassified;
  // The box goes last, after the bytes at `p` have been copied, so `p` may point into storage the
  // box owns.
  if (v.extKind != vekScalar || v.extRef) v.dropBox();
}

bool tryAppendStr(AwkValue& v, std::string_view s) {
  // A cached string is what re-owning with CONVFMT would keep unchanged.
  if (v.extKind != vekScalar || v.extRef) return false;
  // Field text (21) and numbers without text are refused. An integer with cached text passes and
  // becomes a string, even when `s` is empty.
  if ((v.flags & (flagStrValid | flagFromFieldSrc)) != flagStrValid) return false;
  if (!s.empty()) v.strVal.append(s.data(), s.size());
  v.flags = flagStrValid | flagIsStr | flagClassified;
  return true;
}

void classifyValue(AwkValue& v) {
  if (v.flags & flagClassified) return;
  v.flags |= flagClassified;
  if (v.extKind == vekRegex) {
    v.flags |= flagIsStr;
    return;
  }
  Str text = toStr(static_cast<const AwkValue&>(v));
  // A field "10" goes from flags 21 to 27: number-valid is added, the string bit is cleared and
  // the text stays valid. A field "abc" ends at 29.
  if (isNumericString(text)) {
    v.flags &= uint8_t(~flagIsStr);
    v.flags |= flagNumValid;
    v.numVal = awkParseFloat(text);
  } else {
    v.flags |= flagIsStr;
  }
}

}  // namespace ombrix
