// From path arguments to files, and from one file's text to its sorted
// findings: parse, tokens with comments, suppressions, the file's Result
// functions, then every routine the file itself defines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/lex/token.hpp"
#include "tools/cqa/cqa_config.hpp"

namespace ombrix {

// "-" stays; a directory gives its .drk, .dorr and .awk files (links not
// followed) sorted; a regular file stays. Raises CqaError for a missing path
// or a directory that cannot be read.
std::vector<std::string> collectCqaFiles(const std::vector<std::string>& paths);
Dialect cqaDialectFor(const std::string& path, std::optional<Dialect> explicitDialect);
// Raises CqaError (display name + ": syntax error: " + message for a file
// that does not parse).
std::vector<CqaFinding> analyzeFileCqa(const std::string& displayName, std::string source,
                                       Dialect dialect,
                                       const std::shared_ptr<const CqaConfig>& config);

}  // namespace ombrix
