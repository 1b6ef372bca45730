// Regex values: the box that keeps a compiled expression with its pattern,
// and their construction from a compiled expression or from pattern text.
#include "runtime/value/regex_value.hpp"

namespace ombrix {

namespace {
void destroyRegexBox(RtObject* o) { delete static_cast<RegexBox*>(o); }
}  // namespace

RegexBox::RegexBox(Ref<Regex> r, Str p)
    : RtObject(RtTag::rtRegex, &destroyRegexBox), re(std::move(r)), pat(std::move(p)) {}

AwkValue newAwkValueRegex(Regex* re, std::string_view pattern) {
  Str pat(pattern);
  Ref<RegexBox> box(new RegexBox(Ref<Regex>(re), pat));
  AwkValue v = newAwkValueBox(box.get(), vekRegex, flagStrValid | flagIsStr | flagClassified);
  v.strVal = std::move(pat);
  return v;
}

AwkValue ombrixMakeRegex(std::string_view pattern) {
  // The Ref releases this call's own reference on every path, errors included.
  Ref<Regex> re = compileAwkEre(pattern);
  return newAwkValueRegex(re.get(), pattern);
}

}  // namespace ombrix
