// Allowlist files of the stand-alone linter: one entry per line (rule,
// file:rule, line:rule, file:line:rule), '#' comments, and the default file
// found upward from a directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lint/lint_finding.hpp"

namespace ombrix {

std::optional<AllowlistEntry> parseAllowLine(std::string_view line);
// The entries of the file's lines in order; a missing or unreadable file
// gives what could be read (nothing for a missing one).
std::vector<AllowlistEntry> loadAllowlist(const std::string& path);
// The first of etc/dorrlint-allow.txt, .dorrlint-allow, .dorrlint-allow.txt
// in the start directory (the current one when empty) or the nearest parent
// holding one; empty when none.
std::string findAllowlist(const std::string& start);
bool isAllowlisted(const std::vector<AllowlistEntry>& entries, std::string_view rule,
                   std::string_view file, int64_t line);

}  // namespace ombrix
