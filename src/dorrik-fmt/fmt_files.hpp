// The file side of dorrik-fmt: the directory walk that picks source files,
// whole-file reads, and the replacement of a file that never leaves it
// half-written.
#pragma once

#include <string>
#include <vector>

namespace ombrix {

// The regular files under dir, at every depth, whose path ends in ".drk",
// ".dorr" or ".awk", sorted by byte order of their full paths. Symbolic
// links, FIFOs and devices are passed over.
std::vector<std::string> walkSourceFiles(const std::string& dir);
// The path without trailing slashes ("/" stays "/").
std::string trimTrailingSlashes(const std::string& path);
// Reads the whole file; false with the system's message on failure.
bool readWholeFile(const std::string& path, std::string& out, std::string& error);
// Reads standard input to its end.
bool readWholeStdin(std::string& out, std::string& error);
// Replaces the file's contents: a new file beside it (through a symbolic
// link, beside its target) gets every byte, the old mode and an fsync, then
// is renamed over it. On failure the old file is untouched and `error` holds
// the system's message.
bool replaceFileContents(const std::string& path, const std::string& text, std::string& error);
// Writes a new file (or replaces one) the same way, creating the missing
// directories above it.
bool writeNewFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace ombrix
