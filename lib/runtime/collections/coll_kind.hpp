// The five collection kinds, shared by the collection object and the syntax
// tree's collection literals so both name them once with the same ordinals.
#pragma once

#include <cstdint>

namespace ombrix {

enum CollectionKind : uint8_t {
  ckList = 0,
  ckSet = 1,
  ckQueue = 2,
  ckDeque = 3,
  ckDict = 4,
};

}  // namespace ombrix
