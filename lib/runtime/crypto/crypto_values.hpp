// The argument conversions and result forms every cryptography built-in
// shares: byte, integer and text arguments, keys given whole or as a member
// of a key-pair dictionary, fresh bytes values and ordered result dictionaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// The bytes of a byte argument (toRawBytes): a bytes value's own bytes,
// anything else the bytes of its string form. Borrowed rather than copied:
// valid while this lives.
class ByteArg {
 public:
  explicit ByteArg(const AwkValue& v);
  // A byte key: the dictionary member `member` when v is a Dict holding it
  // as a plain value with at least one byte, else the bytes of v itself.
  ByteArg(const AwkValue& v, std::string_view member);
  // The view may point into this object's own short string.
  ByteArg(const ByteArg&) = delete;
  ByteArg& operator=(const ByteArg&) = delete;

  const unsigned char* data() const noexcept {
    return reinterpret_cast<const unsigned char*>(view_.data());
  }
  size_t size() const noexcept { return view_.size(); }
  std::string_view view() const noexcept { return view_; }

 private:
  void take(const AwkValue& v);
  AwkValue held_;  // keeps a bytes value's storage alive
  Str text_;       // the string form, for every other value
  std::string_view view_;
};

// The integer argument: the number truncated toward zero; NaN and numbers
// outside the 64-bit range give INT64_MIN, which every range check refuses.
int64_t cryptoIntArg(const AwkValue& v);

// The text key: the member's string form when v is a Dict holding `member`
// as a plain value (even when empty), else the string form of v.
Str rsaPemOf(const AwkValue& v, std::string_view member);

// A new bytes value owning n uninitialised bytes, which `fill` receives.
AwkValue newCryptoBytes(size_t n, unsigned char*& fill);
AwkValue newCryptoBytes(const unsigned char* p, size_t n);
// The value of a yes/no, status or count result.
inline AwkValue cryptoNumber(int64_t x) noexcept { return newAwkValueNum(double(x)); }

// A result dictionary whose members keep the order they are added in.
class CryptoDict {
 public:
  CryptoDict();
  ~CryptoDict();
  CryptoDict& add(std::string_view name, AwkValue v);
  CryptoDict& addNumber(std::string_view name, int64_t x) { return add(name, cryptoNumber(x)); }
  AwkValue take();

 private:
  struct DorrikinCollection* coll_;
};

// libsodium's one-time start-up, before its first use on any thread.
void ensureSodium() noexcept;

// The "rc" dictionary of a failure: its one member the status.
AwkValue rsaErrDict(int64_t rc);

}  // namespace ombrix
