// Search and fixed-format parsing on bytes values, read in place: `find` of a
// byte string, a string or one byte; `bytes_parse_int` and `bytes_parse_dec1`
// for records held as raw bytes (a mapped file, for instance).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct DorrikinBytes;

// The offset of the first match at or after start, or -1, as a number value
// with its decimal text.
AwkValue bytesFind(const AwkValue& haystack, const AwkValue& needle, double start);
AwkValue bytesParseInt(const AwkValue& v);   // built-in `bytes_parse_int`
AwkValue bytesParseDec1(const AwkValue& v);  // built-in `bytes_parse_dec1`: tenths

// Reads decimal digits from off (advanced) below end into acc, which may not
// exceed limit (2^63 - 1 unless a negative number may reach 2^63); answers
// the number of digits read.
int64_t bytesDigits(const DorrikinBytes& v, int64_t& off, int64_t end, uint64_t& acc,
                    std::string_view context, uint64_t limit = uint64_t(INT64_MAX));
[[noreturn]] void bytesParseFail(std::string_view context, const DorrikinBytes& v);
[[noreturn]] void bytesFindOobError(int64_t start, int64_t len);

}  // namespace ombrix
