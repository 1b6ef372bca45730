// Collection facts for the interpreter's cells and lvalues; see the header
// for why they live in a file of their own.
#include "interp/coll_probe.hpp"

#include "runtime/collection_box.hpp"

namespace ombrix {

namespace {
const DorrikinCollection* asColl(const RtObject* o) noexcept {
  return o && o->tag == RtTag::rtCollection ? static_cast<const DorrikinCollection*>(o)
                                            : nullptr;
}
}  // namespace

bool collIsDict(const RtObject* coll) noexcept {
  const DorrikinCollection* c = asColl(coll);
  return c && c->kind == ckDict;
}

bool collHasCowBuffer(const RtObject* coll) noexcept {
  const DorrikinCollection* c = asColl(coll);
  return c && c->cowBuffer;
}

void collMarkAliased(RtObject* coll) noexcept {
  if (coll && coll->tag == RtTag::rtCollection) {
    auto* c = static_cast<DorrikinCollection*>(coll);
    if (c->cowBuffer) c->cowAliased = true;
  }
}

}  // namespace ombrix
