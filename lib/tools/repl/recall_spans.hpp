// Recall spans: the pieces of a history entry a user may want again (a
// pattern-action rule, a function, a braced block with or without its head),
// cut out of the entry's own text by position; and the bracket scanner the
// session's completeness rule shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/tree/node.hpp"
#include "tools/repl/repl_settings.hpp"

namespace ombrix {

struct RecallSpan {
  RecallGranularity granularity = rgLine;
  std::string text;
};

struct HistoryEntry {
  std::string text;
  std::vector<RecallSpan> spans;
};

// Scans line from start (negative: 0), moving depth; in stopping mode
// returns the index of the closer that ends the group, else -1.
int64_t scanBrackets(std::string_view line, int64_t start, int64_t& depth, bool stop);
int64_t bracketDelta(std::string_view line);
// The (line, column), both from 1, of the closer of the group opened at or
// after (line, col); (-1, -1) when none.
std::pair<int64_t, int64_t> findGroupEnd(const std::vector<std::string>& lines, int64_t line,
                                         int64_t col);
std::string extractRange(const std::vector<std::string>& lines, int64_t l1, int64_t c1, int64_t l2,
                         int64_t c2);
bool textAt(const std::vector<std::string>& lines, int64_t line, int64_t col,
            std::string_view word);
std::vector<RecallSpan> computeSpans(const NodeList& items, const std::vector<std::string>& lines);
std::optional<std::string> spanFor(const HistoryEntry& entry, RecallGranularity g);
std::vector<std::string> sourceLines(std::string_view text);

}  // namespace ombrix
