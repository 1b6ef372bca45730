// The few collection facts the cell and lvalue code needs before the
// collections module exists, kept apart because the collection header and the
// syntax tree header cannot share a translation unit (both name `ckList`).
#pragma once

#include "runtime/rt_object.hpp"

namespace ombrix {

bool collIsDict(const RtObject* coll) noexcept;
bool collHasCowBuffer(const RtObject* coll) noexcept;
// Marks a copy-on-write collection as aliased, so that writes through a
// by-value parameter reach the caller's collection.
void collMarkAliased(RtObject* coll) noexcept;

}  // namespace ombrix
