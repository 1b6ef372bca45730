// Runtime procedures that only the interpreter, its bytecode VM and its
// built-in dispatch use: the VM's integer-text test, lazy field access, the
// AWK maths built-ins over values, getline and input-progress reads, the
// struct procedures, and the element type of a collection.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct RecordFields;
struct GetlineSource;

// True when s is exactly the decimal text of n ("-" only for negatives, no
// leading zeros, no blanks).
bool strEqualsInt(std::string_view s, int64_t n) noexcept;

// Field n (1..NF, at most 10,000,000) of the current record, built on first
// use and cached; nil otherwise. The pointer lives until the fields change.
AwkValue* lazyFieldPtr(RecordFields& rf, int64_t n);

// The maths built-ins; each answers a number value.
AwkValue awkInt(const AwkValue& v);
AwkValue awkSin(const AwkValue& v);
AwkValue awkCos(const AwkValue& v);
AwkValue awkExp(const AwkValue& v);
AwkValue awkLog(const AwkValue& v);
AwkValue awkSqrt(const AwkValue& v);
AwkValue awkAtan2(const AwkValue& y, const AwkValue& x);
// Seeds the generator from the value; answers the previous seed.
AwkValue awkSrandValue(const AwkValue& v);
// int() on a plain number: truncation, NaN 0, saturating at +-2^63.
double awkIntNum(double x) noexcept;

struct GetlineRecord {
  int status = -1;  // 1 a record, 0 the end, -1 no source
  Str text;
};
GetlineRecord readGetlineRecord(GetlineSource* src, std::string_view rs);

// (position, size) in bytes of an open regular file source, else (-1, -1).
std::pair<int64_t, int64_t> inputProgress(GetlineSource* src) noexcept;

// The struct procedures over the struct module's per-thread registries.
// Final fields of a type, registered once per declaration (nothing for none).
void registerStructFinalFields(std::string_view type, const std::vector<Str>& names);
// Sets a named field of a struct value (frozen structs and final fields
// raise); any other target is left untouched.
void assignStructField(const AwkValue& target, std::string_view field, const AwkValue& v);
// A struct from a positional constructor call: argument i converted to the
// kind registered for field i; fields beyond the arguments stay absent.
AwkValue constructStruct(std::string_view type, const Str* fieldNames, size_t fieldCount,
                         const AwkValue* args, size_t argCount);

// The declared element type of the collection behind a box (empty when
// untyped or not a collection), and whether it is a dictionary.
Str collElemTypeOf(const RtObject* coll) noexcept;

}  // namespace ombrix
