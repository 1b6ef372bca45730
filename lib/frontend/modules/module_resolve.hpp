// Where the files named by `use` items and textual includes live: the module
// search, the include search, the standard-library search, and the gate an
// assurance profile puts on imports. Every resolver answers "" for no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// Joins with one "/" and folds "." and ".." against the components before
// them; an absolute `tail` is still appended below `head`.
std::string joinModulePath(std::string_view head, std::string_view tail);
// stat succeeds (links followed) and names a regular file.
bool isFoundFile(const std::string& path);
// The operating system's canonical form, or the path unchanged on failure.
std::string canonicalFilePath(const std::string& path);
// The directory part of a path ("" for a bare name).
std::string directoryOf(std::string_view path);

// The standard-library directories in search order: DORRIK_STDLIB (else
// OMBRIX_STDLIB) when non-empty, then beside and above the executable's
// directory: ../share/dorrik/stdlib, ../stdlib, stdlib, and the same two
// one level further up (a build tree's bin/ directory).
std::vector<std::string> stdlibDirectories();

// A `use` target outside an assurance profile. Bare names search only
// DORRIKPATH; paths search baseDir, the current directory, the library.
std::string resolveModulePath(std::string_view baseDir, std::string_view name);
// An include target tried exactly as written.
std::string findIncludeFile(std::string_view baseDir, std::string_view name);
// findIncludeFile, retried with ".drk" for a name without an extension.
std::string resolveIncludePath(std::string_view baseDir, std::string_view name);
// A certifiable import under a profile: only inside a standard-library
// directory, never through ".." or a link leading out of it.
std::string findStdlibModule(std::string_view name);

// True when a profile applies and admits the import (resolve it with
// findStdlibModule); false when no profile applies; raises when refused.
bool checkImportProfile(const Parser& p, std::string_view path, std::int64_t line,
                        std::int64_t col);

}  // namespace ombrix
