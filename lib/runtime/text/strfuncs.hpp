// The AWK string built-ins of the runtime (length, index, substr, case,
// match, sprintf, the `_str_*` scans, split, sub, gsub) and the reading of
// `name=value` operands. Strings are bytes: positions count bytes, 1-based.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/value/str.hpp"

namespace ombrix {

struct AwkValue;
class AwkArray;
struct Regex;

// A float position, length or class number as an integer: truncation toward
// zero, saturated at the int64 bounds, NaN the lowest integer.
int64_t awkPosInt(double x) noexcept;

// Collections and ranges through the length hook when installed; otherwise
// (bytes included) the byte length of the string form.
int64_t awkLength(const AwkValue& v);
int64_t awkLength(const AwkArray& a) noexcept;

int64_t awkIndex(std::string_view s, std::string_view t) noexcept;
int64_t awkIndexValue(const AwkValue& v, std::string_view t);

// substr(s, m) when hasLen is false, substr(s, m, n) otherwise. The view
// form points into s.
std::string_view awkSubstrView(std::string_view s, double m, bool hasLen, double n) noexcept;
Str awkSubstr(std::string_view s, double m, bool hasLen, double n);
Str awkSubstrValue(const AwkValue& v, double m, bool hasLen, double n);

Str awkToUpper(std::string_view s);
Str awkToLower(std::string_view s);

// Leftmost match: RSTART/RLENGTH set (0 and -1 when none); returns RSTART.
int64_t awkMatch(std::string_view s, const Regex& re, int64_t& rstart, int64_t& rlength);
int64_t awkMatchValue(const AwkValue& v, const Regex& re, int64_t& rstart, int64_t& rlength);

// sprintf as a string value.
AwkValue awkSprintfValue(std::string_view fmt, const AwkValue* args, size_t nargs);

// The `_str_*` built-ins; results are numbers.
double awkStrScanClass(std::string_view s, double start, double cls) noexcept;
double awkStrScanClassValue(const AwkValue& v, double start, double cls);
double awkStrIndexFrom(std::string_view s, std::string_view t, double start) noexcept;
double awkStrIndexFromValue(const AwkValue& v, std::string_view t, double start);
double awkStrPrefixAt(std::string_view s, std::string_view t, double pos) noexcept;
double awkStrPrefixAtValue(const AwkValue& v, std::string_view t, double pos);
double awkStrStartsWith(std::string_view s, std::string_view t) noexcept;
double awkStrStartsWithValue(const AwkValue& v, std::string_view t);
double awkStrEndsWith(std::string_view s, std::string_view t) noexcept;
double awkStrEndsWithValue(const AwkValue& v, std::string_view t);

// Command-line operands: `name=value` is an assignment; its value has its
// backslash escapes replaced.
bool ombrixIsVarValueOperand(std::string_view a) noexcept;
Str ombrixInterpretEscapes(std::string_view s);

// split: the array is emptied, then holds the pieces at 1..n as input text
// (strnum candidates); returns n. The Str forms keep their own reference to
// the subject and separator, so they may be elements of the array itself;
// the view forms must not point into the array.
int64_t awkSplit(const Str& subject, AwkArray& arr, const Str& fs);
int64_t awkSplit(std::string_view subject, AwkArray& arr, std::string_view fs);
int64_t awkSplit(const Str& subject, AwkArray& arr, const Regex& re);
int64_t awkSplit(std::string_view subject, AwkArray& arr, const Regex& re);
// A regex value splits by its pattern, any other value by its string form.
int64_t ombrixSplitVal(const Str& subject, AwkArray& arr, const AwkValue& sep);
// The blank-run and one-byte splits on their own: the array is emptied and
// filled with the pieces (the subject must not view the array).
int64_t splitWsFast(std::string_view subject, AwkArray& arr);
int64_t splitCharFast(std::string_view subject, AwkArray& arr, char sep);
// Stores pieces 1..n in one step (the array's dense part sized once).
void fillSplitFields(AwkArray& arr, const std::string_view* pieces, int64_t n);

// The text replacing one match: '&' is the match, "\&" a literal '&',
// "\\&" a backslash and the match; other backslashes stay.
void expandReplacementInto(std::string& out, std::string_view repl, std::string_view matched);
Str expandReplacement(std::string_view repl, std::string_view matched);

// sub/gsub on the target's string form. When something was replaced the
// target becomes a plain string value; otherwise it is left untouched.
bool awkSub(const Regex& re, std::string_view repl, AwkValue& target);
int64_t awkGsub(const Regex& re, std::string_view repl, AwkValue& target);
// The same for a pattern of one bracket expression: `set` holds 256 bits
// (bit b of byte b/8), a byte matches when its bit differs from `negate`.
bool awkSubByteSet(const uint8_t* set, bool negate, std::string_view repl, AwkValue& target);
int64_t awkGsubByteSet(const uint8_t* set, bool negate, std::string_view repl, AwkValue& target);

}  // namespace ombrix
