// Regions of compiled programs: a `with arena` block's texts live in region
// memory, and the variable slots it registers are reset to the empty value
// when the region ends, so nothing keeps a pointer into freed memory.
#include "runtime/abi/core/abi_regions.hpp"

#include <climits>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/region.hpp"

namespace ombrix {

namespace {

void resetOwned(AbiState& s, const RegionOwnedEntry& e) {
  if (e.first < 0) abiRangeFailure("region slot", (long long)e.first);
  if (!e.isLocal) {
    if (size_t(e.first) < s.ombrixGlobals.size())
      s.ombrixGlobals[size_t(e.first)] = abiEmptyValue();
    return;
  }
  // Slots of a frame that has returned are gone already.
  if (e.frameDepth < 1 || e.frameDepth > s.ombrixFrameDepth) return;
  if (size_t(e.frameDepth) > s.ombrixFrames.size())
    abiRangeFailure("call frame", (long long)e.frameDepth);
  std::vector<AwkValue>& locals = s.ombrixFrames[size_t(e.frameDepth) - 1].locals;
  size_t end = size_t(e.last) < locals.size() ? size_t(e.last) : locals.size();
  for (size_t i = size_t(e.first); i < end; i++) locals[i] = abiEmptyValue();
}

}  // namespace

void ombrixRegionRelease(AbiState& s, int64_t m) {
  size_t n = s.ombrixRegionOwned.size();
  while (n > 0 && s.ombrixRegionOwned[n - 1].mark >= m) n--;
  for (size_t i = n; i < s.ombrixRegionOwned.size(); i++) resetOwned(s, s.ombrixRegionOwned[i]);
  s.ombrixRegionOwned.resize(n);
  regionLeave(m);
}

void ombrixRegionLeaveFrame(AbiState& s, int64_t d) {
  int64_t marks = regionDepth();
  int64_t e = marks;
  while (e > 0 && regionMarkOwnedBy(e - 1, d)) e--;
  if (e < marks) ombrixRegionRelease(s, e);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_region_enter(void) {
  return abiGuard(0, [](AbiState& s) {
    if (regionDepth() >= INT_MAX) abiRangeFailure("region mark", (long long)regionDepth());
    return int(regionEnter(s.ombrixFrameDepth));
  });
}

void ombrix_region_own_l(int mark, int first, int end) {
  abiGuardVoid([&](AbiState& s) {
    s.ombrixRegionOwned.push_back({mark, s.ombrixFrameDepth, first, end, true});
  });
}

void ombrix_region_own_g(int mark, int g) {
  abiGuardVoid([&](AbiState& s) {
    s.ombrixRegionOwned.push_back({mark, 0, g, int64_t(g) + 1, false});
  });
}

void ombrix_region_leave(int mark) {
  abiGuardVoid([&](AbiState& s) {
    // A mark an outer leave or a frame's return released already: nothing.
    if (mark >= 0 && mark < regionDepth()) ombrixRegionRelease(s, mark);
  });
}

void ombrix_region_reset_all(void) {
  abiGuardVoid([](AbiState& s) {
    if (regionDepth() > 0 || !s.ombrixRegionOwned.empty()) ombrixRegionRelease(s, 0);
  });
}

}  // extern "C"
