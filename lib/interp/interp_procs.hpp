// Runtime procedures that only the interpreter, its bytecode VM and its
// built-in dispatch use: the VM's integer-text test, lazy field access, the
// AWK maths built-ins over values, getline and input-progress reads, the
// per-thread struct registries, and small value facts the dispatch needs.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/awk_value.hpp"
#include "runtime/str.hpp"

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

// Field kinds of struct types, in declaration order (per OS thread).
enum StructFieldKind : uint8_t { sfDynamic = 0, sfInt = 1, sfFloat = 2, sfString = 3 };
void registerStructFieldKinds(std::string_view type, std::vector<StructFieldKind> kinds);
const std::vector<StructFieldKind>* structFieldKindsOf(std::string_view type) noexcept;
void registerStructFinalFields(std::string_view type, const std::vector<Str>& names);
bool isStructFinalField(std::string_view type, std::string_view field) noexcept;
// A struct from a positional constructor call: each argument converted to
// its field's registered kind. Built through the value module's struct hook;
// the empty value while no struct module has installed it.
AwkValue constructStruct(std::string_view type, const Str* fieldNames, size_t fieldCount,
                         const AwkValue* args, size_t argCount);

// The type name of any value as a string value: the enum type, the struct
// name, the collection kind, "MappedFile", "bytes", "str", "f64".
AwkValue typeNameOfValue(const AwkValue& v);

// The declared element type of the collection behind a box (empty when
// untyped or not a collection), and whether it is a dictionary.
Str collElemTypeOf(const RtObject* coll) noexcept;

}  // namespace ombrix
