// The line editor. Raw mode lasts only while keys are awaited; the signal
// handlers restore the terminal before the process dies of INT, TERM, QUIT
// or HUP, give it back while the process is stopped (TSTP), and take raw
// mode up again with a redraw when it continues.
#include "tools/repl/line_editor.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/text/io_output.hpp"
#include "tools/repl/input_highlight.hpp"
#include "tools/repl/settings_shell.hpp"

namespace ombrix {

namespace {

// Reads one line from descriptor 0, key by key in raw mode, or as plain bytes when stdin or stdout
// is not a terminal or raw mode cannot be set up. readReplLine drives the loop: readKey joins
// bytes into a key, mapKey or viKey turns the key into an action, the action changes the
// EditBuffer, and renderLine repaints the whole line. The loop and the signal handlers share
// gTerm, which holds both terminal settings, the replaced handlers and the redraw flag. It is
// filled in before the handlers are installed, and they are in place before raw mode starts.
constexpr int kFatalSignals[4] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// Process-wide, for the handlers: touched there only through
// async-signal-safe calls.
struct TerminalState {
  // Doubles as the switch for the handlers: while it is -1 they leave the terminal settings alone,
  // so it is set only once saved and raw hold real values.
  volatile sig_atomic_t fd = -1;
  struct termios saved {};
  struct termios raw {};
  struct sigaction previous[4]{};
  struct sigaction previousTstp {
  }, previousCont{};
  bool installed = false;
  // Set by the stop and continue handlers, polled by readByte and cleared by readReplLine just
  // before it repaints.
  volatile sig_atomic_t redrawPending = 0;
};
TerminalState gTerm;

// Restores the terminal, then dies of the same signal under its default action, so the parent sees
// a death by signal and not an ordinary exit.
void restoreTerminalOnSignal(int sig) {
  const int fd = gTerm.fd;
  gTerm.fd = -1;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gTerm.saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  // The signal being handled is blocked while its handler runs. Without this unblock, the kill
  // below would stay pending until the handler returned.
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  // Reached only if the signal cannot be sent; the status follows the shell convention, so SIGINT
  // (2) gives 130.
  if (kill(getpid(), sig) != 0) _exit(128 + sig);
}

// Stop with the terminal as the shell expects it; raw mode again on the
// way back (the continue handler also redraws). SIGCONT is blocked while
// this runs: the shell may continue the job before this process has
// stopped itself (it waits only for its own child), and stopping after
// that would never be continued.
void stopOnSignal(int) {
  const int saveErrno = errno;
  const int fd = gTerm.fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gTerm.saved);
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // The default action has to be in place for the second SIGTSTP to stop the process; the current
  // one is kept in mine and put back after the continue.
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t pending;
  sigemptyset(&pending);
  // A SIGCONT already pending means the job has been resumed, so the stop is skipped and only the
  // terminal and the redraw are dealt with.
  if (sigpending(&pending) != 0 || !sigismember(&pending, SIGCONT)) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    kill(getpid(), SIGTSTP);
  }
  // Continued.
  sigaction(SIGTSTP, &mine, nullptr);
  // The descriptor is read again because the process may have been stopped for any length of time,
  // and the shell may have changed the terminal settings meanwhile.
  if (gTerm.fd >= 0) tcsetattr(gTerm.fd, TCSANOW, &gTerm.raw);
  gTerm.redrawPending = 1;
  // The interrupted code may be about to test errno, as readByte does after poll, so the handler
  // must leave it as it found it.
  errno = saveErrno;
}

void continueOnSignal(int) {
  const int saveErrno = errno;
  if (gTerm.fd >= 0) tcsetattr(gTerm.fd, TCSANOW, &gTerm.raw);
  gTerm.redrawPending = 1;
  errno = saveErrno;
}

// Does nothing unless installation fully succeeded, since only then do all the previous actions
// hold real values.
void restoreSignalHandlers() {
  if (!gTerm.installed) return;
  for (int i = 0; i < 4; ++i) sigaction(kFatalSignals[i], &gTerm.previous[i], nullptr);
  sigaction(SIGTSTP, &gTerm.previousTstp, nullptr);
  sigaction(SIGCONT, &gTerm.previousCont, nullptr);
  gTerm.installed = false;
}

// All or nothing: on failure every handler already replaced is put back and false is returned, so
// the caller can fall back to plain reading.
bool installSignalHandlers() {
  struct sigaction a {};
  sigemptyset(&a.sa_mask);
  // Blocks all four fatal signals while one is handled, so a second one cannot interrupt the
  // restoring of the terminal.
  for (int s : kFatalSignals) sigaddset(&a.sa_mask, s);
  a.sa_flags = 0;
  a.sa_handler = restoreTerminalOnSignal;
  // Counts the handlers actually replaced. If the third call fails, done is 2 and the rollback
  // below restores only entries 0 and 1.
  int done = 0;
  for (; done < 4; ++done)
    if (sigaction(kFatalSignals[done], &a, &gTerm.previous[done]) != 0) break;
  struct sigaction t {};
  sigemptyset(&t.sa_mask);
  sigaddset(&t.sa_mask, SIGCONT);
  t.sa_handler = stopOnSignal;
  struct sigaction c {};
  sigemptyset(&c.sa_mask);
  c.sa_handler = continueOnSignal;
  bool ok = done == 4 && sigaction(SIGTSTP, &t, &gTerm.previousTstp) == 0;
  if (ok && sigaction(SIGCONT, &c, &gTerm.previousCont) != 0) {
    sigaction(SIGTSTP, &gTerm.previousTstp, nullptr);
    ok = false;
  }
  if (!ok) {
    for (int i = 0; i < done; ++i) sigaction(kFatalSignals[i], &gTerm.previous[i], nullptr);
    return false;
  }
  gTerm.installed = true;
  return true;
}

void restoreTerminal(int fd) {
  // Cleared before the settings change, so that a stop or continue arriving from here on cannot
  // switch raw mode back on.
  gTerm.fd = -1;
  tcsetattr(fd, TCSANOW, &gTerm.saved);
  restoreSignalHandlers();
}

// One byte; an interrupted read is tried again. -2: the process was
// continued and the line must be redrawn first. The wait polls in short
// steps: a continue that lands between the check and a blocking read would
// leave the redraw waiting for the next key.
int readByte(int fd, char& c) {
  for (;;) {
    if (gTerm.redrawPending) return -2;
    struct pollfd p {
      fd, POLLIN, 0
    };
    int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return 0;
    // Covers both a timeout after 100 ms and a signal; either way the loop goes back to look at
    // redrawPending.
    if (ready <= 0) continue;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) return 1;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return 0;
  }
}

// Reads a byte at a time so that nothing beyond the newline is taken from stdin. A last line
// without a newline still counts, and false means that not a single byte was left; an empty line
// returns true.
bool readPlainLine(std::string& line) {
  line.clear();
  char c;
  bool any = false;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += c;
  }
  return any;
}

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while a lead byte such as
// 0xC3 gives 0xC0.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// ASCII only, so a non-ASCII letter separates words for the word motions.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void clampCursor(EditBuffer& b) {
  if (b.cursor < 0) b.cursor = 0;
  if (b.cursor > int64_t(b.text.size())) b.cursor = int64_t(b.text.size());
}

// Cursor positions are byte offsets that must not land inside a character. In "é" (C3 A9) a step
// from 0 reaches 1, finds a continuation byte and ends at 2. At the end of the text it stays put.
int64_t nextBoundary(const std::string& t, int64_t i) {
  if (i >= int64_t(t.size())) return int64_t(t.size());
  ++i;
  while (i < int64_t(t.size()) && isContinuation(t[size_t(i)])) ++i;
  return i;
}

int64_t prevBoundary(const std::string& t, int64_t i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && isContinuation(t[size_t(i)])) --i;
  return i;
}

// Bytes from 0x80 up count as plain, because a multi-byte character arrives as several one-byte
// keys. 0x7f would pass too, but mapKey has already taken it as backspace.
bool isPlainInsertKey(std::string_view key) {
  return key.size() == 1 && (static_cast<unsigned char>(key[0]) >= 0x20 || key[0] == '\t');
}

// Copies the text, so editing a recalled entry leaves the history itself unchanged.
void showEntry(EditBuffer& b, const std::string& text) {
  b.text = text;
  b.cursor = int64_t(b.text.size());
}

}  // namespace

void editorWrite(std::string_view text) {
  try {
    writeStdout(text);
    flushStdout();
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  }
}

void insertChar(EditBuffer& b, char c) {
  clampCursor(b);
  b.text.insert(size_t(b.cursor), 1, c);
  ++b.cursor;
}

void deleteBackward(EditBuffer& b) {
  clampCursor(b);
  if (b.cursor == 0) return;
  int64_t s = prevBoundary(b.text, b.cursor);
  b.text.erase(size_t(s), size_t(b.cursor - s));
  b.cursor = s;
}

void deleteForward(EditBuffer& b) {
  clampCursor(b);
  if (b.cursor >= int64_t(b.text.size())) return;
  int64_t e = nextBoundary(b.text, b.cursor);
  b.text.erase(size_t(b.cursor), size_t(e - b.cursor));
}

void killToStart(EditBuffer& b) {
  clampCursor(b);
  b.text.erase(0, size_t(b.cursor));
  b.cursor = 0;
}

void killToEnd(EditBuffer& b) {
  clampCursor(b);
  b.text.erase(size_t(b.cursor));
}

void moveLeft(EditBuffer& b) {
  clampCursor(b);
  b.cursor = prevBoundary(b.text, b.cursor);
}

void moveRight(EditBuffer& b) {
  clampCursor(b);
  b.cursor = nextBoundary(b.text, b.cursor);
}

// Skips separators backwards, then the word before them, and returns the offset without moving the
// cursor beyond clamping it. In "ab, cd" with the cursor at 4 it passes the space and comma to 2,
// then "ab" to 0.
int64_t wordStartBefore(EditBuffer& b) {
  clampCursor(b);
  int64_t i = b.cursor;
  while (i > 0 && !isWordChar(b.text[size_t(prevBoundary(b.text, i))])) i = prevBoundary(b.text, i);
  while (i > 0 && isWordChar(b.text[size_t(prevBoundary(b.text, i))])) i = prevBoundary(b.text, i);
  return i;
}

void deleteWordBackward(EditBuffer& b) {
  int64_t s = wordStartBefore(b);
  b.text.erase(size_t(s), size_t(b.cursor - s));
  b.cursor = s;
}

// Stops just past the word's last character: in "ab, cd" a cursor at 2 moves to 6.
void wordForwardEnd(EditBuffer& b) {
  clampCursor(b);
  const int64_t n = int64_t(b.text.size());
  int64_t i = b.cursor;
  while (i < n && !isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  while (i < n && isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  b.cursor = i;
}

// Stops on the first character of the next word: in "ab, cd" a cursor at 0 goes over "ab" to 2,
// then over the separators to 4.
void wordForwardStart(EditBuffer& b) {
  clampCursor(b);
  const int64_t n = int64_t(b.text.size());
  int64_t i = b.cursor;
  while (i < n && isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  while (i < n && !isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  b.cursor = i;
}

// Stops on the last character of a word, not past it. In "ab, cd" from 1, the first step leaves
// "b" for 2, the separators are skipped to 4, and the loop ends on "d" at 5.
void wordEnd(EditBuffer& b) {
  clampCursor(b);
  const int64_t n = int64_t(b.text.size());
  int64_t i = b.cursor;
  // Without this step a cursor already on the last character of a word would never get to the next
  // word.
  if (i < n && isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  while (i < n && !isWordChar(b.text[size_t(i)])) i = nextBoundary(b.text, i);
  if (i >= n) {
    b.cursor = n;
    return;
  }
  for (;;) {
    int64_t next = nextBoundary(b.text, i);
    if (next >= n || !isWordChar(b.text[size_t(next)])) break;
    i = next;
  }
  b.cursor = i;
}

// The search starts after the cursor, so repeating it moves on to the next match; with no match
// the cursor stays where it is.
void findCharForward(EditBuffer& b, char c) {
  clampCursor(b);
  const int64_t n = int64_t(b.text.size());
  for (int64_t i = nextBoundary(b.text, b.cursor); i < n; i = nextBoundary(b.text, i))
    if (b.text[size_t(i)] == c) {
      b.cursor = i;
      return;
    }
}

// Recognises escape sequences that begin with ESC [ and tells readKey whether more bytes are
// needed. "\x1b[1" is incomplete, and adding "~" makes it kaHome. A finished but unknown sequence
// gives kaNone with complete set, so it is swallowed whole instead of leaking its tail into the
// text.
KeyClass classifyKey(std::string_view key) {
  if (key.size() < 2 || key[0] != '\x1b' || key[1] != '[') return {kaNone, true};
  if (key.size() < 3) return {kaNone, false};
  const char last = key.back();
  const bool final = (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z') || last == '~';
  if (!final) return {kaNone, false};
  std::string_view body = key.substr(2);
  if (body == "A") return {kaHistoryPrev, true};
  if (body == "B") return {kaHistoryNext, true};
  if (body == "C") return {kaRight, true};
  if (body == "D") return {kaLeft, true};
  if (body == "H" || body == "1~") return {kaHome, true};
  if (body == "F" || body == "4~") return {kaEnd, true};
  return {kaNone, true};
}

KeyAction mapKey(EditMode mode, bool normal, std::string_view key) {
  KeyClass kc = classifyKey(key);
  // Arrow, Home and End sequences and the control keys below mean the same in every mode, so they
  // are settled before the mode is looked at.
  if (kc.kind != kaNone) return kc.kind;
  if (key.size() == 1) {
    switch (key[0]) {
      case '\r':
      case '\n':
        return kaAccept;
      case 0x04:
        return kaDelete;
      case 0x08:
      case 0x7f:
        return kaBackspace;
      case 0x15:
        return kaKillToStart;
      case 0x17:
        return kaDeleteWordBack;
      default:
        break;
    }
  }
  switch (mode) {
    case emUnset:
      return isPlainInsertKey(key) ? kaInsert : kaNone;
    case emEmacs:
      if (key ==
          "\x1b"
          "b")
        return kaWordBack;
      if (key ==
          "\x1b"
          "f")
        return kaWordForwardEnd;
      // Longer keys that matched nothing above, such as unknown escape sequences, must not be
      // inserted as text.
      if (key.size() != 1) return kaNone;
      switch (key[0]) {
        case 0x01:
          return kaHome;
        case 0x05:
          return kaEnd;
        case 0x02:
          return kaLeft;
        case 0x06:
          return kaRight;
        case 0x10:
          return kaHistoryPrev;
        case 0x0e:
          return kaHistoryNext;
        case 0x0b:
          return kaKillToEnd;
        default:
          return isPlainInsertKey(key) ? kaInsert : kaNone;
      }
    case emVi:
      if (!normal) {
        if (key == "\x1b") return kaViNormal;
        return isPlainInsertKey(key) ? kaInsert : kaNone;
      }
      if (key.size() != 1) return kaNone;
      switch (key[0]) {
        case 'h':
          return kaLeft;
        case 'l':
          return kaRight;
        case '0':
          return kaHome;
        case '$':
          return kaEnd;
        case 'w':
          return kaWordForward;
        case 'b':
          return kaWordBack;
        case 'e':
          return kaWordEnd;
        case 'x':
          return kaDelete;
        case 'k':
          return kaHistoryPrev;
        case 'j':
          return kaHistoryNext;
        case 'i':
          return kaViInsert;
        case 'a':
          return kaViAppend;
        case 'd':
          return kaViDelete;
        case 'f':
          return kaFindChar;
        case 0x1b:
          return kaViNormal;
        default:
          return kaNone;
      }
  }
  return kaNone;
}

// Handles mode changes and two-key commands itself and returns kaNone for them; any other action
// goes back for the caller to carry out.
KeyAction viKey(ViState& vi, std::string_view key, EditBuffer& buf) {
  // The key after f is the character to look for, so it must be taken before mapKey could read it
  // as a command. A key that is not plain cancels the search and is handled normally.
  if (vi.normal && vi.pendingFind) {
    vi.pendingFind = false;
    if (isPlainInsertKey(key)) {
      findCharForward(buf, key[0]);
      return kaNone;
    }
  }
  // A second d clears the line. Any other key drops the pending d and acts as it would alone, so d
  // then w just moves by a word.
  if (vi.normal && vi.pendingDelete) {
    vi.pendingDelete = false;
    if (key == "d") {
      buf.text.clear();
      buf.cursor = 0;
      return kaNone;
    }
  }
  KeyAction a = mapKey(emVi, vi.normal, key);
  switch (a) {
    case kaFindChar:
      vi.pendingFind = true;
      return kaNone;
    case kaViDelete:
      vi.pendingDelete = true;
      return kaNone;
    case kaViNormal:
      vi.normal = true;
      clampCursor(buf);
      // In normal mode the cursor sits on a character, so from past the end it steps back onto the
      // last one.
      if (!buf.text.empty() && buf.cursor == int64_t(buf.text.size())) moveLeft(buf);
      vi.pendingDelete = vi.pendingFind = false;
      return kaNone;
    case kaViInsert:
      vi.normal = vi.pendingDelete = vi.pendingFind = false;
      return kaNone;
    case kaViAppend:
      moveRight(buf);
      vi.normal = vi.pendingDelete = vi.pendingFind = false;
      return kaNone;
    default:
      return a;
  }
}

// Moves to an older entry. On the first step the unfinished text is put in h.saved so that
// historyNext can bring it back.
void historyPrev(HistoryCursor& h, EditBuffer& b, RecallGranularity g) {
  if (!h.entries || h.entries->empty()) return;
  std::vector<HistoryEntry>& es = *h.entries;
  if (g == rgLine) {
    // An index of -1 means nothing is recalled yet, so the first step shows the newest entry. At
    // index 0 the oldest entry is simply shown again.
    if (h.index < 0) {
      h.saved = b.text;
      h.index = int64_t(es.size()) - 1;
    } else if (h.index > 0) {
      --h.index;
    }
    showEntry(b, es[size_t(h.index)].text);
    return;
  }
  // Skips entries that have no span of this granularity. With five entries and nothing recalled
  // the search starts at 4; from index 2 it starts at 1. Without a match neither the buffer nor
  // the cursor changes.
  for (int64_t i = (h.index < 0 ? int64_t(es.size()) : h.index) - 1; i >= 0; --i) {
    if (std::optional<std::string> unit = spanFor(es[size_t(i)], g)) {
      if (h.index < 0) h.saved = b.text;
      h.index = i;
      showEntry(b, *unit);
      return;
    }
  }
}

void historyNext(HistoryCursor& h, EditBuffer& b, RecallGranularity g) {
  if (!h.entries || h.entries->empty() || h.index < 0) return;
  std::vector<HistoryEntry>& es = *h.entries;
  if (g == rgLine) {
    if (h.index + 1 < int64_t(es.size())) {
      ++h.index;
      showEntry(b, es[size_t(h.index)].text);
    } else {
      // Stepping past the newest entry leaves the history and brings back the text that was being
      // typed.
      h.index = -1;
      showEntry(b, h.saved);
    }
    return;
  }
  for (int64_t i = h.index + 1; i < int64_t(es.size()); ++i) {
    if (std::optional<std::string> unit = spanFor(es[size_t(i)], g)) {
      h.index = i;
      showEntry(b, *unit);
      return;
    }
  }
}

// The whole line is repainted with the cursor left at its end, then moved back over the characters
// that follow b.cursor.
std::string renderLine(std::string_view prompt, ReplTheme theme, const EditBuffer& b) {
  std::string out = "\r\x1b[2K";
  out += prompt;
  out += highlightLine(b.text, theme);
  int64_t cur = b.cursor < 0 ? 0 : b.cursor;
  if (cur < int64_t(b.text.size())) {
    // Counts characters of the plain text, not bytes or colour codes. For "aéb" with the cursor at
    // 1, three bytes follow but the move is two columns.
    int64_t chars = 0;
    for (size_t i = size_t(cur); i < b.text.size(); ++i)
      if (!isContinuation(b.text[i])) ++chars;
    out += "\x1b[" + std::to_string(chars) + "D";
  }
  return out;
}

// Returns nullopt at end of input, an empty string when a redraw is due, and otherwise the bytes
// of one key.
std::optional<std::string> readKey(int fd, const struct termios& raw) {
  char c;
  int r = readByte(fd, c);
  if (r == -2) return std::string();  // a redraw is due; no key
  if (r != 1) return std::nullopt;
  std::string key(1, c);
  if (c != '\x1b') return key;
  struct termios brief = raw;
  // A lone Esc and the start of a sequence begin with the same byte. With VMIN 0 and VTIME 1 the
  // next read gives up after a tenth of a second, and silence means Esc itself.
  brief.c_cc[VMIN] = 0;
  brief.c_cc[VTIME] = 1;
  if (tcsetattr(fd, TCSANOW, &brief) != 0) return key;
  ssize_t n;
  do {
    n = read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  tcsetattr(fd, TCSANOW, &raw);
  if (n != 1) return key;
  key += c;
  // Any other byte after Esc completes a two-byte key, such as the Esc b that mapKey knows in
  // emacs mode.
  if (c != '[') return key;
  while (!classifyKey(key).complete) {
    if (readByte(fd, c) != 1) break;
    key += c;
  }
  return key;
}

// kaDelete is not among these because readReplLine must first rule out end of input.
bool applyBufferEdit(EditBuffer& buf, KeyAction a) {
  switch (a) {
    case kaBackspace:
      deleteBackward(buf);
      return true;
    case kaKillToStart:
      killToStart(buf);
      return true;
    case kaKillToEnd:
      killToEnd(buf);
      return true;
    case kaLeft:
      moveLeft(buf);
      return true;
    case kaRight:
      moveRight(buf);
      return true;
    case kaHome:
      buf.cursor = 0;
      return true;
    case kaEnd:
      buf.cursor = int64_t(buf.text.size());
      return true;
    case kaDeleteWordBack:
      deleteWordBackward(buf);
      return true;
    case kaWordBack:
      buf.cursor = wordStartBefore(buf);
      return true;
    case kaWordForwardEnd:
      wordForwardEnd(buf);
      return true;
    case kaWordForward:
      wordForwardStart(buf);
      return true;
    case kaWordEnd:
      wordEnd(buf);
      return true;
    default:
      return false;
  }
}

// Returns true with the text in line, or false at end of input with nothing typed. Every way out
// of the editing loop goes through restoreTerminal.
bool readReplLine(const std::string& prompt, SessionSettings st, bool persisting,
                  const std::string& historyPath, HistoryCursor& history, std::string& line) {
  editorWrite(prompt);
  if (!isatty(1) || !isatty(0)) return readPlainLine(line);
  const int fd = 0;
  struct termios saved {};
  if (tcgetattr(fd, &saved) != 0) return readPlainLine(line);
  struct termios raw = saved;
  // ISIG is left as it was, so the interrupt, quit and suspend keys can still raise signals, which
  // the handlers above then deal with.
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gTerm.saved = saved;
  gTerm.raw = raw;
  gTerm.redrawPending = 0;
  // Set after saved and raw, since from here on a handler may use both.
  gTerm.fd = fd;
  if (!installSignalHandlers()) {
    gTerm.fd = -1;
    return readPlainLine(line);
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    gTerm.fd = -1;
    restoreSignalHandlers();
    return readPlainLine(line);
  }
  EditBuffer buf;
  // Each new line starts outside the history, whatever was recalled for the one before.
  history.index = -1;
  history.saved.clear();
  ViState vi;
  for (;;) {
    std::optional<std::string> key = readKey(fd, raw);
    if (key && key->empty()) {
      // Cleared before painting, so that a continue arriving during the output asks for another
      // redraw instead of being lost.
      gTerm.redrawPending = 0;
      editorWrite(renderLine(prompt, st.theme, buf));
      continue;
    }
    if (!key) {
      restoreTerminal(fd);
      // Text typed before the input ended is still handed over as a line.
      if (buf.text.empty()) return false;
      line = buf.text;
      editorWrite("\n");
      return true;
    }
    // Prefix key for the settings menu: the key after it selects a command and never reaches the
    // buffer, even when it matches none.
    if (*key == "\x1d") {
      std::optional<std::string> next = readKey(fd, raw);
      if (next && !next->empty())
        if (std::optional<std::string> cmd = menuKeyCommand(*next)) {
          editorWrite("\n");
          runSettingsShell(fd, raw, st, persisting, historyPath, *cmd);
        }
      editorWrite(renderLine(prompt, st.theme, buf));
      continue;
    }
    KeyAction a = st.editMode == emVi ? viKey(vi, *key, buf) : mapKey(st.editMode, false, *key);
    switch (a) {
      case kaDelete:
        // Ctrl-D ends the session only on an empty line. The vi x key also maps to kaDelete, so
        // the key itself is checked.
        if (*key == "\x04" && buf.text.empty()) {
          restoreTerminal(fd);
          return false;
        }
        deleteForward(buf);
        break;
      case kaAccept:
        line = buf.text;
        editorWrite("\n");
        restoreTerminal(fd);
        return true;
      case kaInsert:
        if (key->size() == 1) insertChar(buf, (*key)[0]);
        break;
      case kaHistoryPrev:
        historyPrev(history, buf, st.granularity);
        break;
      case kaHistoryNext:
        historyNext(history, buf, st.granularity);
        break;
      default:
        applyBufferEdit(buf, a);
        break;
    }
    editorWrite(renderLine(prompt, st.theme, buf));
  }
}

}  // namespace ombrix
