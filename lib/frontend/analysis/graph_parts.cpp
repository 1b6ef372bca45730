/*
 * Finds the parts with two depth-first passes, one over the edges for a finish order and one over
 * the reversed edges in the opposite order. A part therefore comes out before the other parts it
 * points to: for a single edge from 0 to 1 the result is {0}, {1}. Node numbers in edges must be
 * below edges.size(), as they index the vectors unchecked.
 */
#include "frontend/analysis/graph_parts.hpp"

#include <algorithm>
#include <utility>

namespace ombrix {

std::vector<std::vector<size_t>> stronglyConnectedParts(
    const std::vector<std::vector<size_t>>& edges) {
  const size_t n = edges.size();
  std::vector<std::vector<size_t>> rev(n);
  for (size_t f = 0; f < n; ++f)
    for (size_t g : edges[f]) rev[g].push_back(f);
  // Finish order on the forward graph.
  std::vector<size_t> order;
  std::vector<char> seen(n, 0);
  for (size_t root = 0; root < n; ++root) {
    if (seen[root]) continue;
    std::vector<std::pair<size_t, size_t>> stack{{root, 0}};
    seen[root] = 1;
    while (!stack.empty()) {
      // f and next refer into the stack, and push_back may move its elements, so they are fetched
      // anew on each turn and not touched after a push.
      auto& [f, next] = stack.back();
      if (next < edges[f].size()) {
        size_t g = edges[f][next++];
        if (!seen[g]) {
          seen[g] = 1;
          stack.push_back({g, 0});
        }
        continue;
      }
      order.push_back(f);
      stack.pop_back();
    }
  }
  // Parts on the reversed graph, latest finished first.
  std::vector<char> placed(n, 0);
  std::vector<std::vector<size_t>> out;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (placed[*it]) continue;
    std::vector<size_t> members, work{*it};
    placed[*it] = 1;
    while (!work.empty()) {
      size_t f = work.back();
      work.pop_back();
      members.push_back(f);
      for (size_t g : rev[f])
        if (!placed[g]) {
          placed[g] = 1;
          work.push_back(g);
        }
    }
    std::sort(members.begin(), members.end());
    out.push_back(std::move(members));
  }
  return out;
}

}  // namespace ombrix
