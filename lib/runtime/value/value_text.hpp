// Text and call support on values: index, substr and one-byte reads straight
// from a value's cached string form; the mapping of named call arguments to
// parameters; the Option and Result makers; struct type-name and field reads
// through the struct hooks. Positions count bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// 1-based position of the first occurrence of the needle, 0 when absent; an
// empty needle answers 1.
int64_t awkIndexOfValue(const AwkValue& v, std::string_view needle);
int64_t awkIndexOfValueBytes(const AwkValue& v, const char* needle, int64_t needleLen);
// 1-based position of the byte, 0 when absent, 1 for a negative byte.
int64_t ombrixIndexByteInLitBytes(const char* p, int64_t n, int64_t byte) noexcept;

Str substrOfValue(const AwkValue& v, bool hasLength, double start, double length);
// The byte (0 to 255) at a 1-based position, or -1 past the end.
int64_t byteAtOfValue(const AwkValue& v, double pos);

// For each parameter the index of the argument bound to it, -1 when unbound.
// argNames may be shorter than the arguments (missing names are positional).
// Raises ValueError for an unknown name or a parameter bound twice, and
// std::out_of_range for a negative count.
std::vector<int64_t> ombrixMapNamedArgs(const std::vector<std::string>& argNames, int64_t argCount,
                                        int64_t paramCount,
                                        const std::vector<std::string>& paramNames);

// Option and Result values, made through the struct hook (the empty value
// without a struct module).
AwkValue awkSome(const AwkValue& v);
AwkValue awkNone();
AwkValue awkOk(const AwkValue& v);
AwkValue awkErr(const AwkValue& v);

Str structTypeName(const AwkValue& v);
AwkValue structGetField(const AwkValue& v, std::string_view field);

}  // namespace ombrix
