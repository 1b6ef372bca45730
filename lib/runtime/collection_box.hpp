// The header of the collection object that collection values hold. The value
// layer needs only its identity and kind; the collections module owns the
// rest of its behaviour and builds on these fields.
#pragma once

#include <cstdint>

#include "runtime/rt_object.hpp"
#include "runtime/str.hpp"

namespace ombrix {

enum CollectionKind : uint8_t {
  ckList = 0,
  ckSet = 1,
  ckQueue = 2,
  ckDeque = 3,
  ckDict = 4,
};

struct DorrikinCollection : RtObject {
  explicit DorrikinCollection(CollectionKind k, void (*d)(RtObject*))
      : RtObject(RtTag::rtCollection, d), kind(k) {}
  Str elemType;
  Str keyType;
  Str elemMode;
  Ref<RtObject> cowBuffer;  // nil when the collection has no shared buffer
  bool frozen = false;
  bool cowBound = false;
  bool cowAliased = false;
  CollectionKind kind;
};

// The user-facing name of a collection kind ("List", "Set", ...).
const char* collectionKindName(CollectionKind kind) noexcept;

}  // namespace ombrix
