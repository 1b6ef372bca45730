// Enum values and the reflection built-ins: the type name of any value, the
// type and fields of structs, fields named at run time, structs and enum
// values made from parts, and enum values and collections described as
// small structs. None raises for a value of the wrong kind.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue awkTypeName(const AwkValue& v);
AwkValue awkStructType(const AwkValue& v);
AwkValue awkStructFields(const AwkValue& v);
AwkValue awkStructGetField(const AwkValue& v, const AwkValue& key);
AwkValue awkStructSetField(const AwkValue& v, const AwkValue& key, const AwkValue& x);
AwkValue awkMakeStruct(const AwkValue& type, const AwkValue& names, const AwkValue& values);
AwkValue awkMakeEnum(const AwkValue& type, const AwkValue& variant, const AwkValue& ordinal);
AwkValue awkEnumInfo(const AwkValue& v);
AwkValue awkCollectionInfo(const AwkValue& v);

}  // namespace ombrix
