// Raising the process's stack resource limit before a program's work starts,
// so deep recursion has room (children and threads created later inherit it).
#pragma once

namespace ombrix {

// Soft limit to 512 MiB when the hard limit allows it and the soft one is
// lower (64 MiB when that is refused); otherwise nothing. Never fails.
void raiseStackLimit() noexcept;

}  // namespace ombrix
