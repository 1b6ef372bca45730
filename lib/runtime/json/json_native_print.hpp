// The native JSON printer: shortest round-trip numbers, strings told from
// numbers by classification, null and boolean structs as literals, and a
// per-thread text cache for documents that came unchanged from the native
// parser. What it cannot express gives "__JsonNativeDecline".
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct DorrikinCollection;
struct CollectionVal;

AwkValue awkJsonNativeStringify(const AwkValue& v);

// The steps; each raises JsonDecline where the printer declines.
void npStringifyValueInto(std::string& out, const AwkValue& v);
void npStringifyValInto(std::string& out, const CollectionVal& cv);
void npStringifyCollInto(std::string& out, DorrikinCollection* c);
void npStringifyCollBodyInto(std::string& out, DorrikinCollection* c);
void jsonEscapeValueInto(std::string& out, const AwkValue& v);
void npFmtNumInto(std::string& out, const AwkValue& v);
void npAddIntDigits(std::string& out, int64_t n, bool negativeZero);

}  // namespace ombrix
