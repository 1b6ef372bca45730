// The REPL's line editor: raw terminal mode, key decoding, emacs, vi and
// plain bindings, history recall at a granularity, a coloured redraw, and
// the terminal restored before a line is returned and on fatal signals.
// Without a terminal it reads plain lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/repl/recall_spans.hpp"
#include "tools/repl/repl_settings.hpp"

struct termios;

namespace ombrix {

struct EditBuffer {
  std::string text;
  int64_t cursor = 0;
};

struct ViState {
  bool normal = false;
  bool pendingDelete = false;
  bool pendingFind = false;
};

struct HistoryCursor {
  std::vector<HistoryEntry>* entries = nullptr;
  int64_t index = -1;
  std::string saved;
};

enum KeyAction : uint8_t {
  kaInsert = 0,
  kaBackspace,
  kaDelete,
  kaKillToStart,
  kaKillToEnd,
  kaLeft,
  kaRight,
  kaHome,
  kaEnd,
  kaDeleteWordBack,
  kaWordBack,
  kaWordForwardEnd,
  kaWordForward,
  kaWordEnd,
  kaFindChar,
  kaViNormal,
  kaViInsert,
  kaViAppend,
  kaViDelete,
  kaHistoryPrev,
  kaHistoryNext,
  kaAccept,
  kaAbort,
  kaNone,
};

// The four settings, by reference: a change anywhere is seen at the next key.
struct SessionSettings {
  ReplTheme& theme;
  EditMode& editMode;
  DumpMode& dumpMode;
  RecallGranularity& granularity;
};

bool readReplLine(const std::string& prompt, SessionSettings settings, bool persisting,
                  const std::string& historyPath, HistoryCursor& history, std::string& line);

std::optional<std::string> readKey(int fd, const struct termios& raw);
struct KeyClass {
  KeyAction kind;
  bool complete;
};
KeyClass classifyKey(std::string_view key);
KeyAction mapKey(EditMode mode, bool normal, std::string_view key);
KeyAction viKey(ViState& vi, std::string_view key, EditBuffer& buf);

void insertChar(EditBuffer& b, char c);
void deleteBackward(EditBuffer& b);
void deleteForward(EditBuffer& b);
void killToStart(EditBuffer& b);
void killToEnd(EditBuffer& b);
void moveLeft(EditBuffer& b);
void moveRight(EditBuffer& b);
int64_t wordStartBefore(EditBuffer& b);
void deleteWordBackward(EditBuffer& b);
void wordForwardEnd(EditBuffer& b);
void wordForwardStart(EditBuffer& b);
void wordEnd(EditBuffer& b);
void findCharForward(EditBuffer& b, char c);
// The actions that only edit the buffer or move its cursor (deletions,
// kills, motions, word motions); false for any other action.
bool applyBufferEdit(EditBuffer& b, KeyAction a);

void historyPrev(HistoryCursor& h, EditBuffer& b, RecallGranularity g);
void historyNext(HistoryCursor& h, EditBuffer& b, RecallGranularity g);

std::string renderLine(std::string_view prompt, ReplTheme theme, const EditBuffer& b);

// Writes to standard output through the program's writer, and flushes.
void editorWrite(std::string_view text);

}  // namespace ombrix
