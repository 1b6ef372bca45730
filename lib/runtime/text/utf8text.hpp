// UTF-8 by code point on byte strings: a strict decoder, validity, counting,
// indexing and slicing by rune, the encoder, and replacement of ill-formed
// input. Ill-formed bytes are never an error: each maximal ill-formed subpart
// counts as one unit, decodes as U+FFFD and is replaced by EF BF BD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Utf8Decoded {
  int32_t codePoint;
  int32_t length;
  bool valid;
};

// The unit at byte i (i below s.size()).
Utf8Decoded decodeAt(std::string_view s, size_t i) noexcept;

bool utf8Valid(std::string_view s) noexcept;
int64_t utf8InvalidAt(std::string_view s) noexcept;
int64_t utf8RuneLen(std::string_view s) noexcept;
int64_t utf8RuneIndex(std::string_view s, std::string_view t) noexcept;
int64_t bytePos(size_t len, double x) noexcept;
int64_t utf8RuneWidth(std::string_view s, double x) noexcept;
int64_t utf8RuneCode(std::string_view s, double x) noexcept;
void addUtf8(std::string& out, uint32_t cp);
Str utf8Sanitize(std::string_view s);
Str utf8Chr(double x);
size_t runeByteOffset(std::string_view s, size_t i, int64_t k) noexcept;
Str utf8RuneSubstr(std::string_view s, double m, bool hasLen, double n);
bool isAscii(std::string_view s) noexcept;

// The `_utf8_*` built-ins on values.
AwkValue rtUtf8Valid(const AwkValue& v);
AwkValue rtUtf8InvalidAt(const AwkValue& v);
AwkValue rtUtf8RuneLen(const AwkValue& v);
AwkValue rtUtf8RuneIndex(const AwkValue& s, const AwkValue& t);
AwkValue rtUtf8RuneWidth(const AwkValue& s, const AwkValue& pos);
AwkValue rtUtf8RuneCode(const AwkValue& s, const AwkValue& pos);
AwkValue rtUtf8Sanitize(const AwkValue& v);
AwkValue rtUtf8Chr(const AwkValue& v);
AwkValue rtUtf8RuneSubstr(const AwkValue& s, const AwkValue& m, const AwkValue& n);

}  // namespace ombrix
