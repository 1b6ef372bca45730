// Program sources: the one source string read from the inline text or the
// -f files, the expansion of foreign inclusion forms, and --bundle, which
// flattens a program and its :>inc dependencies into one file.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_options.hpp"

namespace ombrix {

class BundleError : public std::runtime_error {
 public:
  explicit BundleError(const std::string& msg) : std::runtime_error(msg) {}
};

struct VisitSets {
  std::set<std::string> inProgress;
  std::set<std::string> done;
};

struct BundleDirective {
  std::string kind;  // "include", "import", "inc"; empty for no directive
  std::string path;
};

// Where one program file starts in the joined source string (its first
// line is `firstLine` there), so that a position can be told per file.
struct SourceSegment {
  std::string file;
  int64_t firstLine = 1;
};
using SourceSegments = std::vector<SourceSegment>;

// The source string (files joined with "\n"). Unreadable files outside
// --bundle exit 2; expansion failures raise BundleError. With `segments`,
// each program file's start is recorded there.
std::string readProgramSources(const CliOptions& opts, SourceSegments* segments = nullptr);

// The program file holding `line` of the joined source, and the line within
// that file; the file is empty when there are no segments.
std::string fileOfLine(const SourceSegments& segments, int64_t line, int64_t& fileLine);
std::string scanSource(const std::string& text, const std::string& baseDir, Dialect dialect);
std::string expandBundleSource(const std::string& text, const std::string& baseDir, VisitSets& sets,
                               bool bundling, Dialect dialect);
BundleDirective bundleDirective(const std::string& line, Dialect dialect);
std::string bundleFile(const std::string& path, VisitSets& sets, Dialect dialect);
std::string defaultBundlePath(const CliOptions& opts);
// Writes the bundle and ends the process.
[[noreturn]] void writeBundle(const CliOptions& opts, const std::string& source);

// Shared file helpers of the command line.
std::string parentDirectory(const std::string& path);  // "." for a bare name
std::string currentDirectory();

}  // namespace ombrix
