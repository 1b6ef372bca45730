// The type a store into $0 gives the record, kept beside its text until the
// next record read, getline into $0 or rebuild: a string stays a string
// ("0" true, "10" compared as text), a number the number itself. One byte
// and a double, so that no record pays for a copy of the value.
#pragma once

#include <cstdint>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

enum RecordType : uint8_t {
  rtText = 0,  // the text as input: a strnum, as a read record is
  rtString,
  rtNumber,
  rtUnset,
};

// The type v gives $0 when stored there. A field's value (a strnum) reads
// back the same from the text. Strings and numbers, the usual stores, are
// told apart first.
inline RecordType recordTypeOf(const AwkValue& v) noexcept {
  const uint8_t f = v.flags;
  if (v.extKind != vekScalar) [[unlikely]]
    return rtText;
  const uint8_t held = f & (flagStrValid | flagNumValid);
  if (held == flagStrValid)
    return (f & (flagIsStr | flagFromFieldSrc)) == flagIsStr ? rtString : rtText;
  if (held == flagNumValid) return rtNumber;
  // Text and number both: the unset value, a strnum already decided, a
  // string or number with the other form cached.
  if (held == 0 || isUnsetValue(v)) return rtUnset;
  if (f & flagFromFieldSrc) return rtText;
  return (f & flagIsStr) ? rtString : rtNumber;
}

// $0 as an expression reads it: from its text, its number and its type.
inline AwkValue recordValueOf(RecordType t, const Str& text, double num) {
  if (t == rtText) [[likely]]
    return newAwkValueFromField(text);
  switch (t) {
    case rtString:
      return newAwkValue(text);
    case rtNumber:
      return newAwkValueNum(num);
    case rtUnset:
      return newAwkValueUninit();
    default:
      return newAwkValueFromField(text);
  }
}

}  // namespace ombrix
