// Two namespaces whose flat names would meet: the hashed form keeps only the
// last segment and a 16-bit hash of the path, so distinct paths can map to
// one prefix. Reported before flattening, never merged silently.
#pragma once

#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

// "" or a message naming both paths and the shared prefix.
std::string checkNsMangleCollisions(Node* program, std::string_view mode);

}  // namespace ombrix
