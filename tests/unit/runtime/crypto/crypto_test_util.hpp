// Helpers of the cryptography tests: hex texts to bytes and back, bytes
// values from hex, and reading members of result dictionaries.
#pragma once

#include <string>
#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/crypto/crypto_values.hpp"
#include "runtime/text/hexfmt.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix::testing {

// The modules whose hooks make Option values, dictionaries and bytes.
inline const bool cryptoTestModulesReady =
    (initStructModule(), initCollectionsModule(), initBytesModule(), true);

inline std::string unhex(std::string_view h) {
  std::string out;
  auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(char(nib(h[i]) << 4 | nib(h[i + 1])));
  return out;
}

inline std::string hexOf(std::string_view s) {
  return std::string(hexEncode(reinterpret_cast<const unsigned char*>(s.data()), s.size()).view());
}

inline AwkValue bytesOfHex(std::string_view h) { return newBytesValue(unhex(h)); }
inline AwkValue text(std::string_view s) { return newAwkValue(s); }

// The bytes of a bytes value (its string form for any other value).
inline std::string rawOf(const AwkValue& v) { return std::string(ByteArg(v).view()); }
inline std::string hexOfValue(const AwkValue& v) { return hexOf(rawOf(v)); }

// The member of a result dictionary ("<missing>" when absent).
inline AwkValue member(const AwkValue& dict, std::string_view name) {
  DorrikinCollection* c = heldCollection(dict);
  if (!c || c->kind != ckDict) return newAwkValue(std::string_view("<not a dict>"));
  const CollectionVal* e = c->dict().dictData.find(Str(name));
  if (!e) return newAwkValue(std::string_view("<missing>"));
  return e->scalarVal;
}

// The member names of a result dictionary in order, comma-separated.
inline std::string memberNames(const AwkValue& dict) {
  std::string out;
  DorrikinCollection* c = heldCollection(dict);
  if (!c || c->kind != ckDict) return "<not a dict>";
  for (auto& e : c->dict().dictData) {
    if (!out.empty()) out += ",";
    out += std::string(e.key.view());
  }
  return out;
}

// The struct type name of an Option or Result value ("None", "Some").
inline std::string typeName(const AwkValue& v) { return std::string(structTypeName(v).view()); }

inline double num(const AwkValue& v) { return toNum(v); }
inline std::string str(const AwkValue& v) { return std::string(toStr(v).view()); }

}  // namespace ombrix::testing
