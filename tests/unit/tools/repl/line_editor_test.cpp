// The line editor's pure parts: editing operations on a buffer, key
// classification and bindings per mode, vi's pending commands, history
// recall at each granularity, and the redraw text.
#include "tools/repl/line_editor.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Makes the buffers on which the editing, vi, history and redraw tests run. An operation changes
// text and cursor in place, and the cursor is a byte offset that must fall on a character
// boundary. Keys go through classifyKey and mapKey to an action, while viKey also keeps state
// between keys. History recall replaces the whole buffer, and renderLine turns it into terminal
// output.
EditBuffer buf(std::string text, int64_t cursor) { return EditBuffer{std::move(text), cursor}; }

TEST(EditOps, Table) {
  struct Case {
    const char* name;
    // Every operation has the same signature, so one loop can run them all, each on a fresh
    // buffer.
    void (*op)(EditBuffer&);
    const char* text;
    int64_t cursor;
    const char* wantText;
    int64_t wantCursor;
  };
  // A two-byte character is removed or crossed as a whole, so the cursor goes from 3 to 1. A
  // cursor of 99 is clamped to the text's length. Deleting a word backwards from 9 in "foo bar  "
  // takes the two blanks and then "bar", leaving the cursor at 4.
  const Case cases[] = {
      {"backspace", deleteBackward, "abc", 2, "ac", 1},
      {"backspace at 0", deleteBackward, "abc", 0, "abc", 0},
      {"backspace two-byte char", deleteBackward, "a\xc3\xa9", 3, "a", 1},
      {"delete", deleteForward, "abc", 1, "ac", 1},
      {"delete at end", deleteForward, "abc", 3, "abc", 3},
      {"kill to start", killToStart, "abcd", 2, "cd", 0},
      {"kill to end", killToEnd, "abcd", 2, "ab", 2},
      {"left over two bytes", moveLeft, "a\xc3\xa9", 3, "a\xc3\xa9", 1},
      {"right over two bytes", moveRight, "\xc3\xa9x", 0, "\xc3\xa9x", 2},
      {"clamped", moveRight, "ab", 99, "ab", 2},
      {"word back delete", deleteWordBackward, "foo bar  ", 9, "foo ", 4},
      {"word forward end", wordForwardEnd, "foo  bar", 3, "foo  bar", 8},
      {"word forward start", wordForwardStart, "foo  bar", 0, "foo  bar", 5},
      {"word end on word", wordEnd, "ab cd", 0, "ab cd", 1},
      {"word end next word", wordEnd, "ab cd", 1, "ab cd", 4},
      {"word end at end", wordEnd, "ab  ", 1, "ab  ", 4},
  };
  for (const Case& c : cases) {
    EditBuffer b = buf(c.text, c.cursor);
    c.op(b);
    EXPECT_EQ(b.text, c.wantText) << c.name;
    EXPECT_EQ(b.cursor, c.wantCursor) << c.name;
  }
}

TEST(EditOps, WordStartAndFind) {
  EditBuffer b = buf("print foo_1 ", 12);
  // The trailing blank is skipped, and the underscore and digit belong to the word, so the start
  // is 6.
  EXPECT_EQ(wordStartBefore(b), 6);
  b = buf("abcabc", 0);
  // The search begins after the cursor, so the a at 0 is passed over and the one at 3 is found.
  findCharForward(b, 'a');
  EXPECT_EQ(b.cursor, 3);
  // A character that does not occur leaves the cursor where it was.
  findCharForward(b, 'z');
  EXPECT_EQ(b.cursor, 3);
  b = buf("", 0);
  insertChar(b, 'x');
  insertChar(b, 'y');
  EXPECT_EQ(b.text, "xy");
  EXPECT_EQ(b.cursor, 2);
}

TEST(Keys, Classify) {
  struct Case {
    const char* key;
    KeyAction kind;
    // False means the sequence needs more bytes, as after "\x1b[1". A finished sequence without a
    // binding is complete with kaNone.
    bool complete;
  };
  const Case cases[] = {
      {"\x1b[A", kaHistoryPrev, true}, {"\x1b[B", kaHistoryNext, true},
      {"\x1b[C", kaRight, true},       {"\x1b[D", kaLeft, true},
      {"\x1b[H", kaHome, true},        {"\x1b[1~", kaHome, true},
      {"\x1b[F", kaEnd, true},         {"\x1b[4~", kaEnd, true},
      {"\x1b[3~", kaNone, true},       {"\x1b[1;5C", kaNone, true},
      {"\x1b[", kaNone, false},        {"\x1b[1", kaNone, false},
      {"\x1bO", kaNone, true},         {"a", kaNone, true},
  };
  for (const Case& c : cases) {
    KeyClass k = classifyKey(c.key);
    // Skipping the first byte keeps the escape character out of the failure message.
    EXPECT_EQ(k.kind, c.kind) << c.key + 1;
    EXPECT_EQ(k.complete, c.complete) << c.key + 1;
  }
}

TEST(Keys, MapPerMode) {
  struct Case {
    EditMode mode;
    bool normal;
    const char* key;
    KeyAction want;
  };
  // The same key depends on mode: \x01 does nothing when unset but goes home in emacs, and h
  // inserts or moves left by the normal flag. "\x1b" stands apart from b and f because both are
  // hex digits and would join the escape.
  const Case cases[] = {
      {emUnset, false, "\r", kaAccept},
      {emUnset, false, "\x04", kaDelete},
      {emUnset, false, "\x7f", kaBackspace},
      {emUnset, false, "\x15", kaKillToStart},
      {emUnset, false, "\x17", kaDeleteWordBack},
      {emUnset, false, "a", kaInsert},
      {emUnset, false, "\t", kaInsert},
      {emUnset, false, "\x01", kaNone},
      {emEmacs, false, "\x01", kaHome},
      {emEmacs, false, "\x05", kaEnd},
      {emEmacs, false, "\x0b", kaKillToEnd},
      {emEmacs, false, "\x10", kaHistoryPrev},
      {emEmacs, false, "\x0e", kaHistoryNext},
      {emEmacs, false,
       "\x1b"
       "b",
       kaWordBack},
      {emEmacs, false,
       "\x1b"
       "f",
       kaWordForwardEnd},
      {emEmacs, false, "\x1b", kaNone},
      {emEmacs, false, "\x1b[A", kaHistoryPrev},
      {emVi, false, "\x1b", kaViNormal},
      {emVi, false, "h", kaInsert},
      {emVi, true, "h", kaLeft},
      {emVi, true, "0", kaHome},
      {emVi, true, "$", kaEnd},
      {emVi, true, "x", kaDelete},
      {emVi, true, "k", kaHistoryPrev},
      {emVi, true, "q", kaNone},
      {emVi, true, "d", kaViDelete},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mapKey(c.mode, c.normal, c.key), c.want) << int(c.mode) << " " << c.key;
}

TEST(Vi, NormalModeCommands) {
  ViState vi;
  EditBuffer b;
  for (const char* k : {"a", "b", "c"}) EXPECT_EQ(viKey(vi, k, b), kaInsert);
  b = buf("abc", 3);
  // Escape is handled inside viKey, so the caller gets kaNone. The cursor steps from 3 to 2
  // because normal mode rests on a character, not after the last one.
  EXPECT_EQ(viKey(vi, "\x1b", b), kaNone);
  EXPECT_TRUE(vi.normal);
  EXPECT_EQ(b.cursor, 2);  // onto the last character
  EXPECT_EQ(viKey(vi, "0", b), kaHome);
  // The first d only sets the pending flag; a second d is what empties the line.
  EXPECT_EQ(viKey(vi, "d", b), kaNone);
  EXPECT_TRUE(vi.pendingDelete);
  EXPECT_EQ(viKey(vi, "w", b), kaWordForward);  // d then w deletes nothing
  EXPECT_EQ(b.text, "abc");
  viKey(vi, "d", b);
  viKey(vi, "d", b);
  EXPECT_EQ(b.text, "");
  b = buf("xaya", 0);
  // After f the next key is a search target, so this a moves the cursor from 0 to 1 and does not
  // append.
  viKey(vi, "f", b);
  EXPECT_EQ(viKey(vi, "a", b), kaNone);
  EXPECT_EQ(b.cursor, 1);
  viKey(vi, "a", b);  // append: one right, insert mode
  EXPECT_FALSE(vi.normal);
  EXPECT_EQ(b.cursor, 2);
}

TEST(History, LineGranularity) {
  std::vector<HistoryEntry> es = {{"one", {}}, {"two", {}}};
  // Index -1 means that no entry is being recalled. The cursor points at the entry list, so the
  // list must outlive it.
  HistoryCursor h{&es, -1, ""};
  EditBuffer b = buf("typed", 5);
  historyNext(h, b, rgLine);
  EXPECT_EQ(b.text, "typed");
  historyPrev(h, b, rgLine);
  EXPECT_EQ(b.text, "two");
  // The first step reaches "one" and the second stays there: the oldest entry does not wrap round.
  historyPrev(h, b, rgLine);
  historyPrev(h, b, rgLine);
  EXPECT_EQ(b.text, "one");
  EXPECT_EQ(b.cursor, 3);
  historyNext(h, b, rgLine);
  EXPECT_EQ(b.text, "two");
  // Stepping past the newest entry brings back the typed line, which the first recall had
  // replaced.
  historyNext(h, b, rgLine);
  EXPECT_EQ(b.text, "typed");
  EXPECT_EQ(h.index, -1);
}

TEST(History, FunctionGranularity) {
  std::vector<HistoryEntry> es = {
      {"function f() { }", {{rgFunction, "function f() { }"}}},
      {"x = 1", {}},
  };
  HistoryCursor h{&es, -1, ""};
  EditBuffer b = buf("mine", 4);
  // The newer entry "x = 1" has no function span, so recall passes over it to the older one.
  historyPrev(h, b, rgFunction);
  EXPECT_EQ(b.text, "function f() { }");
  historyNext(h, b, rgFunction);  // no newer function: nothing, not restored
  EXPECT_EQ(b.text, "function f() { }");
}

TEST(Render, CursorCountsCharacters) {
  EXPECT_EQ(renderLine("> ", rtNone, buf("ab", 2)), "\r\x1b[2K> ab");
  // After the cursor come three bytes but two characters, so the terminal moves back by 2.
  EXPECT_EQ(renderLine("> ", rtNone, buf("a\xc3\xa9z", 1)), "\r\x1b[2K> a\xc3\xa9z\x1b[2D");
}

}  // namespace
}  // namespace ombrix
