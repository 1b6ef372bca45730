// The strongly connected parts of a graph over 0..n-1, such as the
// functions that reach each other through tail calls.
#pragma once

#include <cstddef>
#include <vector>

namespace ombrix {

// edges[f] lists the nodes f points to. Each part's members come in
// ascending order. Iterative: a chain of thousands of nodes cannot exhaust
// the caller's stack.
std::vector<std::vector<size_t>> stronglyConnectedParts(
    const std::vector<std::vector<size_t>>& edges);

}  // namespace ombrix
