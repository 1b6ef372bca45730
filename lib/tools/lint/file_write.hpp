// Replacing a file's contents in one rename, so a reader sees the old text or
// the new one and never a part: repaired sources, and other tool outputs.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix {

// The system's reason for a failed write ("Permission denied" ...).
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes content to an unpredictable temporary file beside the target (a
// symbolic link is followed: its target is replaced, the link stays), syncs
// it, gives it the target's permission bits, and renames it over the target.
// On failure the temporary file is removed and FileWriteError raised.
void writeFileAtomic(const std::string& path, std::string_view content);

}  // namespace ombrix
