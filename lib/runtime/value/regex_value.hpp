// Regex values: a compiled AWK ERE kept with its pattern text in a `RegexBox`,
// so a regex can be stored, passed and collected like any value. Its string
// form is the pattern; compiling and matching belong to the regex module.
#pragma once

#include <string_view>

#include "runtime/text/posixregex.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct RegexBox : RtObject {
  RegexBox(Ref<Regex> re, Str pat);

  Ref<Regex> re;
  Str pat;
};

inline RegexBox* asRegexBox(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtRegex ? static_cast<RegexBox*>(o) : nullptr;
}

// A regex value: strVal the pattern, flags 13, a new box holding one more
// reference to the compiled expression.
AwkValue newAwkValueRegex(Regex* re, std::string_view pattern);
// Compiles through the regex module's cache; its ValueError propagates.
AwkValue ombrixMakeRegex(std::string_view pattern);

// The compiled expression of a regex value, or nil for any other value.
inline Regex* regexOfValue(const AwkValue& v) noexcept {
  RegexBox* b = v.extKind == vekRegex ? asRegexBox(v.extRef) : nullptr;
  return b ? b->re.get() : nullptr;
}

}  // namespace ombrix
