// Textual inclusion: `:>inc "file"` splices another file's top-level items
// into the program, `:>ninc name "file"` also puts its functions into the
// namespace `name`. A file is included once per program.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// At tkDirectiveInc (namespaced false) or tkDirectiveNinc: consumes the
// directive and returns the included file's items.
NodeList parseIncludeDirective(Parser& p, bool namespaced);
// `nsName` empty for :>inc; `directive` is ":>inc" or ":>ninc" for messages.
NodeList includeNamespacedFile(Parser& p, const std::string& nsName, const std::string& path,
                               std::int64_t line, const std::string& directive, std::int64_t col);

}  // namespace ombrix
