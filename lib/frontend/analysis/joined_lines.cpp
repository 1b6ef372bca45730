/*
 * Rewrites positions in messages from lines of the joined text to lines of the single files. One
 * map, shared through gMap, tells which file a line belongs to; until setJoinedLineMap installs
 * it, the text of a message keeps its line numbers. placedMessage and diagnosticLine first look up
 * the reporting file, then have the text scanned for positions, and put the file name in front
 * last.
 */
#include "frontend/analysis/joined_lines.hpp"

#include <utility>

namespace ombrix {

namespace {

JoinedLineMap gMap;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a run of digits from `i` (i itself when there is none).
size_t digitsEnd(std::string_view s, size_t i) {
  while (i < s.size() && isDigit(s[i])) i++;
  return i;
}

// After the line number: ":COL", ", column COL" or ", col COL" belong to
// the position, so that " of FILE" follows the whole of it.
size_t positionEnd(std::string_view s, size_t i) {
  // A colon with no digits after it is punctuation, as in "12: bad", and stays outside the
  // position.
  if (i < s.size() && s[i] == ':') {
    size_t e = digitsEnd(s, i + 1);
    return e > i + 1 ? e : i;
  }
  for (std::string_view tail : {", column ", ", col "}) {
    if (s.substr(i, tail.size()) != tail) continue;
    size_t e = digitsEnd(s, i + tail.size());
    if (e > i + tail.size()) return e;
  }
  return i;
}

}  // namespace

void setJoinedLineMap(JoinedLineMap map) { gMap = std::move(map); }

bool hasJoinedLines() { return static_cast<bool>(gMap); }

// fileLine is set first, so it holds the given line when there is no map or the line is below 1.
std::string fileOfJoinedLine(int64_t line, int64_t& fileLine) {
  fileLine = line;
  return gMap && line >= 1 ? gMap(line, fileLine) : std::string();
}

std::string placeJoinedLines(std::string_view msg, const JoinedLineMap& map,
                             std::string& reportedIn) {
  static constexpr std::string_view kAt = "at line ";
  std::string out;
  out.reserve(msg.size() + 16);
  size_t from = 0;
  for (size_t at = msg.find(kAt); at != std::string_view::npos; at = msg.find(kAt, from)) {
    const size_t digits = at + kAt.size();
    const size_t end = digitsEnd(msg, digits);
    // A line number fits in 18 digits; anything longer is not a position.
    if (end == digits || end - digits > 18 ||
        (at > 0 && msg[at - 1] != ' ' && msg[at - 1] != '(')) {
      out.append(msg.substr(from, digits - from));
      from = digits;
      continue;
    }
    int64_t joined = std::stoll(std::string(msg.substr(digits, end - digits)));
    int64_t fileLine = joined;
    std::string file = joined >= 1 ? map(joined, fileLine) : std::string();
    out.append(msg.substr(from, digits - from));
    if (file.empty()) {
      from = digits;
      continue;
    }
    if (reportedIn.empty()) reportedIn = file;
    out += std::to_string(fileLine);
    const size_t posEnd = positionEnd(msg, end);
    out.append(msg.substr(end, posEnd - end));
    if (file != reportedIn) out += " of " + file;
    from = posEnd;
  }
  out.append(msg.substr(from));
  return out;
}

std::string placeJoinedLines(std::string_view msg, std::string& reportedIn) {
  return gMap ? placeJoinedLines(msg, gMap, reportedIn) : std::string(msg);
}

std::string placedMessage(std::string_view msg, int64_t line) {
  int64_t fileLine = line;
  std::string file = fileOfJoinedLine(line, fileLine);
  // An empty file may be filled in by this call from the first position placed, so the prefix is
  // chosen after it.
  std::string placed = placeJoinedLines(msg, file);
  return file.empty() ? placed : file + ": " + placed;
}

std::string diagnosticLine(std::string_view severity, std::string_view msg, int64_t line,
                           int64_t col) {
  int64_t fileLine = line;
  std::string file = fileOfJoinedLine(line, fileLine);
  std::string text = placeJoinedLines(msg, file);
  std::string out = "ombrix: ";
  if (!file.empty()) out += file + ": ";
  out += std::string(severity) + ": " + text;
  if (col >= 0) out += " (line " + std::to_string(fileLine) + ", col " + std::to_string(col) + ")";
  return out + "\n";
}

}  // namespace ombrix
