// Names of collection kinds, shared by messages and reflection.
#include "runtime/collection_box.hpp"

namespace ombrix {

const char* collectionKindName(CollectionKind kind) noexcept {
  static const char* const names[] = {"List", "Set", "Queue", "Deque", "Dict"};
  return unsigned(kind) < 5 ? names[kind] : "Collection";
}

}  // namespace ombrix
