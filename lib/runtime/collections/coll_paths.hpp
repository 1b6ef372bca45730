// Key paths into nested collections: the key-to-position rule, reads, stores
// in reference, value and intent forms, existence tests and deletes. Shared by
// the interpreter's multi-subscript indexing and the path built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

// The list position a key names, or -1 when it names none.
int64_t listIndexKey(const AwkValue& key);

// Reads never raise for a missing key: they give the empty string value.
AwkValue awkGetPath(const AwkValue& root, const AwkValue* keys, size_t n);
AwkValue awkGetPath1(const AwkValue& root, const AwkValue& key);
AwkValue awkGetPath1Num(const AwkValue& root, double key);
AwkValue awkGetPath1Str(const AwkValue& root, std::string_view key);
AwkValue getPathWalk(const AwkValue& root, const AwkValue* keys, size_t n);
// base[k...] as the language reads a collection's element: a Dict with
// declared types gives the uninitialised value (0 and "" at once) for an
// absent key; everything else reads as awkGetPath does.
// A subscript of a variable makes it an array, which a variable holding a
// value other than a collection, bytes, a range or the unset value refuses
// (ValueError).
void refuseScalarSubscript(const AwkValue& base);
// A lambda's parameter holds the value it was given as a scalar: the unset
// value refuses a subscript there too.
void refuseParamSubscript(const AwkValue& param);
AwkValue awkReadElem(const AwkValue& base, const AwkValue* keys, size_t n);

// One-level stores into a collection the caller made writable. A store that
// cannot place the value raises ValueError instead of answering as if stored.
AwkValue setPathStore(DorrikinCollection& coll, const AwkValue& key, const AwkValue& v);
AwkValue setPathStoreNum(DorrikinCollection& coll, double key, const AwkValue& v);
AwkValue setPathStoreStr(DorrikinCollection& coll, std::string_view key, const AwkValue& v);
AwkValue awkSetPath1(const AwkValue& root, const AwkValue& key, const AwkValue& v);
// The key a one-level store into base writes under: the Dict's key type
// converts it, under the Dict's mode; any other key as given. An update
// (+=, ++) reads the element there.
AwkValue awkStoredKey(const AwkValue& base, const AwkValue& key);
AwkValue awkSetPath1Num(const AwkValue& root, double key, const AwkValue& v);
AwkValue awkSetPath1Str(const AwkValue& root, std::string_view key, const AwkValue& v);
// The child to go into and whether it replaces child in the parent's slot.
std::pair<Ref<DorrikinCollection>, bool> writableChild(DorrikinCollection* child,
                                                       bool parentAliased);
AwkValue awkSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v);
AwkValue awkValueSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v);
AwkValue awkIntentSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v);

// Existence tests answer the numbers 1 or 0 and change nothing.
AwkValue awkExistsPath(const AwkValue& root, const AwkValue* keys, size_t n);
AwkValue awkExistsPath1(const AwkValue& root, const AwkValue& key);
AwkValue awkExistsPath1Num(const AwkValue& root, double key);
AwkValue awkExistsPath1Str(const AwkValue& root, std::string_view key);

// Deletes answer the empty string value whether or not something went.
void deletePathStore(DorrikinCollection& coll, const AwkValue& key);
void deletePathStoreNum(DorrikinCollection& coll, double key);
void deletePathStoreStr(DorrikinCollection& coll, std::string_view key);
AwkValue awkDeletePath1(const AwkValue& root, const AwkValue& key);
AwkValue awkDeletePath1Num(const AwkValue& root, double key);
AwkValue awkDeletePath1Str(const AwkValue& root, std::string_view key);
AwkValue awkDeletePath(const AwkValue& root, const AwkValue* keys, size_t n);

}  // namespace ombrix
