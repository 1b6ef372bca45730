// The VM's entry into an interpreter: the hook closures that count rule
// actions and loop iterations per syntax node, promote a construct to a
// chunk once it is hot, and run the chunk on the interpreter's cells.
#pragma once

namespace ombrix {

struct Interp;

// Installs the action and loop hooks, and with `withFunctions` the function
// hook; reads the tiers' debug setting once.
void installVmHooks(Interp& in, bool withFunctions);

// The number of runs or iterations after which a construct is promoted.
inline constexpr long kPromoteThreshold = 50;
// Nested chunk runs beyond this depth go to the tree walker, whose
// stackless runner takes deep linear recursion.
inline constexpr long kMaxChunkDepth = 200;

}  // namespace ombrix
