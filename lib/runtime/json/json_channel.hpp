// The channel codec: values that cross tasks, threads, coprocesses and
// channels as one byte string. Structs and collections travel as the byte
// 0x01 and typed JSON (every struct carries "__t", its type name); any other
// value travels as its string form.
#pragma once

#include <string>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct DorrikinCollection;
struct CollectionVal;

constexpr char kChannelTypedMark = '\x01';

AwkValue awkChannelEncode(const AwkValue& v);
AwkValue awkChannelDecode(const AwkValue& message);

void marshalTypedStrInto(std::string& out, const AwkValue& v);
void marshalTypedCollInto(std::string& out, DorrikinCollection* c);
void marshalTypedValInto(std::string& out, const CollectionVal& cv);
AwkValue reviveTyped(const AwkValue& v);
AwkValue cvToAwk(const CollectionVal& cv);

}  // namespace ombrix
