// Collections built by kind name: the name-to-kind mapping, the reflective
// constructor behind `MakeCollection`, and the Dict constructor of the JSON
// reader. (The kind-to-name mapping, collectionKindName, is in collection_box.)
#pragma once

#include <string_view>
#include <vector>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

// "Set", "Queue", "Deque", "Dict" exactly; every other text is a List.
CollectionKind collectionKindFromName(std::string_view name) noexcept;

// A frozen result never freezes collections other values hold: its nested
// collections are deep copies.
AwkValue awkMakeCollection(const AwkValue& kindName, const AwkValue& items, const AwkValue& keys,
                           const AwkValue& elemType, const AwkValue& keyType,
                           const AwkValue& elemMode, const AwkValue& frozen);

// Takes the key strings over; a repeated key keeps its first position.
Ref<DorrikinCollection> newDictCollectionStrKeys(std::vector<Str>&& keys,
                                                 const std::vector<AwkValue>& values);

}  // namespace ombrix
