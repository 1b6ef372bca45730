// Builders and probes shared by the collection tests: short constructors for
// values and collections of each kind, the text of a value, and the message
// of the error an action raises.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix::colltest {

// The collections module registers its hooks once per test binary.
inline const bool kCollectionsReady = (initCollectionsModule(), true);

inline std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }
inline std::string text(const Str& s) { return std::string(s.view()); }
inline AwkValue N(double x) { return newAwkValueNum(x); }
inline AwkValue S(const char* s) { return newAwkValue(s); }
inline AwkValue F(const char* s) { return newAwkValueFromField(s); }
inline AwkValue L(std::vector<AwkValue> xs) { return awkValueList(xs.data(), xs.size()); }
inline AwkValue Q(std::vector<AwkValue> xs) {
  return newAwkValue(newQueueCollection(xs.data(), xs.size()).get());
}
inline AwkValue Dq(std::vector<AwkValue> xs) {
  return newAwkValue(newDequeCollection(xs.data(), xs.size()).get());
}
inline AwkValue St(std::vector<AwkValue> xs) {
  return newAwkValue(newSetCollection(xs.data(), xs.size()).get());
}
inline AwkValue D(std::vector<AwkValue> ks, std::vector<AwkValue> vs) {
  return awkValueDict(ks.data(), ks.size(), vs.data(), vs.size());
}
inline AwkValue Dict(std::vector<AwkValue> ks = {}, std::vector<AwkValue> vs = {}) {
  return D(ks, vs);
}
inline DorrikinCollection& C(const AwkValue& v) { return *heldCollection(v); }

// The elements as the boxed form shows them, "a b c".
inline std::string elementsText(const AwkValue& v) {
  ElementSeq seq = elementSequence(v);
  std::string out;
  for (size_t i = 0; i < seq.size(); ++i) {
    if (i) out += ' ';
    out += text(toAwkValue(seq[i]));
  }
  return out;
}

inline bool isEmptyString(const AwkValue& v) {
  return v.flags == 13 && v.extKind == vekScalar && v.strVal.empty();
}

// The message of what f raises, or "(no error)".
template <class Action>
std::string errorOf(Action&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace ombrix::colltest
