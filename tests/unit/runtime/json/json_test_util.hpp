// Builders shared by the JSON tests: values, collections and structs in one
// line each, with the collections and struct modules started once.
#pragma once

#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix::jsontest {

inline const bool kModulesReady = (initStructModule(), initCollectionsModule(), true);

inline std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }
inline AwkValue N(double x) { return newAwkValueNum(x); }
inline AwkValue S(std::string_view s) { return newAwkValue(Str(s)); }
inline AwkValue F(const char* s) { return newAwkValueFromField(s); }
inline AwkValue L(std::vector<AwkValue> xs) { return awkValueList(xs.data(), xs.size()); }
inline AwkValue D(std::vector<AwkValue> ks, std::vector<AwkValue> vs) {
  return awkValueDict(ks.data(), ks.size(), vs.data(), vs.size());
}
inline AwkValue Point(AwkValue x, AwkValue y) {
  Str names[] = {Str("x"), Str("y")};
  AwkValue vals[] = {std::move(x), std::move(y)};
  return newStructValue("Point", names, 2, vals, 2);
}
inline std::string structName(const AwkValue& v) {
  DorrikinStruct* s = structOfValue(v);
  return s ? std::string(s->name.view()) : std::string("(not a struct)");
}

}  // namespace ombrix::jsontest
