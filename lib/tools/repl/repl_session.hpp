// The REPL session: lines gathered until their brackets balance, each
// fragment run in one long-lived interpreter, bare expressions echoed, an
// in-memory history optionally appended to a file, a transcript for :dump,
// and the colon commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "tools/repl/recall_spans.hpp"
#include "tools/repl/repl_settings.hpp"

namespace ombrix {

struct TranscriptItem {
  uint8_t kind = 0;  // 0 input, 1 output
  std::string text;
};

// Runs the session to its end; the status is 0, or n after `exit n`.
int runRepl(ReplTheme theme, DumpMode dumpMode, EditMode editMode, RecallGranularity granularity,
            const std::string& historyPath, Dialect dialect);

std::vector<std::string> splitHistoryEntries(std::string_view fileText);
std::string formatHistoryEntry(std::string_view text);
std::string renderTranscript(const std::vector<TranscriptItem>& items, DumpMode mode);
// False when the line is no colon command; otherwise it ran.
bool runReplCommand(std::string_view line, ReplTheme& theme, EditMode& editMode, DumpMode& dumpMode,
                    bool& quit, const std::vector<TranscriptItem>& transcript);
void printReplError(std::string_view message);

}  // namespace ombrix
