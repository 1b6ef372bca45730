// Several -f program files are parsed and analysed as one text, the files
// joined. A message the front end gives about that text is placed back into
// the files before anyone reads it: the file is named, and each "at line N"
// in it becomes the line within its file, followed by " of FILE" when that
// is not the file the message is reported in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ombrix {

// The file holding `line` of the joined text, with the line within it in
// `fileLine`; an empty file when the line is not one of the joined text.
using JoinedLineMap = std::function<std::string(int64_t line, int64_t& fileLine)>;

// The driver installs the map while the program is one joined text, and
// clears it (an empty function) once the tree holds each file's own lines.
void setJoinedLineMap(JoinedLineMap map);
bool hasJoinedLines();
// The file of joined line `line` by the installed map, and the line within
// it; empty without a map.
std::string fileOfJoinedLine(int64_t line, int64_t& fileLine);

// `msg` with each position placed. `reportedIn` names the file the message
// is reported in; when empty, the file of the first position becomes it.
std::string placeJoinedLines(std::string_view msg, const JoinedLineMap& map,
                             std::string& reportedIn);
// The same by the installed map; `msg` itself without one.
std::string placeJoinedLines(std::string_view msg, std::string& reportedIn);

// "FILE: " and the placed message, reported at joined line `line` (0: at
// its first position). Without a map, or with no place to tell, `msg`.
std::string placedMessage(std::string_view msg, int64_t line = 0);

// The line of standard error for a diagnostic the front end shows: with
// several program files, "ombrix: FILE: SEVERITY: " and the placed message;
// otherwise "ombrix: SEVERITY: " and the message. With `col` >= 0 the
// position follows as " (line L, col C)".
std::string diagnosticLine(std::string_view severity, std::string_view msg, int64_t line,
                           int64_t col = -1);

}  // namespace ombrix
