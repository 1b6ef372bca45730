// The REPL session loop, its history file and transcript, and the colon
// commands. Fragments run in one interpreter for the whole session, so
// variables and functions survive from one fragment to the next.
#include "tools/repl/repl_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/signals_interp.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/system/whole_file.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "tools/format/format_checks.hpp"
#include "tools/repl/line_editor.hpp"
#include "tools/repl/repl_fragment.hpp"
#include "tools/repl/repl_text.hpp"

namespace ombrix {

namespace {

// Reads lines until their brackets balance, then runs the result as a fragment or, for a line
// starting with a colon, as a command. A Session owned by runRepl holds the settings, interpreter,
// transcript, history and history descriptor, and the helpers work on that one object. Interpreter
// output goes through replOutputSink, which prints it and copies it to the capture that gCapture
// points at; runFragment turns that copy into a transcript item. Errors go through printReplError,
// which flushes standard output first. History works in memory even when its file cannot be used.
constexpr std::string_view kPrompt = "ombrix> ";
constexpr std::string_view kContinuePrompt = "...... ";
constexpr std::string_view kReplHelp =
    "REPL commands:\n"
    "  :help                              show this help\n"
    "  :quit | :q | :exit                 end the session\n"
    "  :theme dark|light|none\n"
    "  :edit-mode vi|emacs|unset\n"
    "  :dump-mode full|full-commented|replayable\n"
    "  :dump <file>                       write the session transcript\n";

// Splits on runs of blanks and never yields an empty word: " :theme  dark " gives ":theme" and
// "dark".
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isReplBlank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isReplBlank(s[j])) ++j;
    // With trailing blanks the first inner loop reaches the end and j equals i, so nothing is
    // added.
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// What one fragment printed through the interpreter's own output.
struct OutputCapture {
  std::string activeOutput;
};
// The sink is a plain function and carries no session, so it finds the capture through this
// pointer. It points into runRepl's local Session and must be null before that object dies.
OutputCapture* gCapture = nullptr;

// Text written straight to standard output, such as the :help text, bypasses this sink and so
// stays out of the transcript.
void replOutputSink(RtObject*, std::string_view text) {
  writeStdout(text);
  if (gCapture) gCapture->activeOutput.append(text.data(), text.size());
}

void flushQuietly() {
  try {
    flushStdout();
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  }
}

// The parser throws before the assignment happens, so a word it rejects leaves the setting as it
// was.
template <class T, class Parse>
void setWith(T& target, const std::string& word, Parse parse) {
  try {
    target = parse(word);
  } catch (const ReplSettingError& e) {
    printReplError(e.what());
  }
}

// Writes all of data, carrying on after short writes and interrupted calls. On failure err holds
// the reason, and part of the data may already be written.
bool writeAll(int fd, std::string_view data, int& err) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of zero sets no errno, so EIO stands in to keep the error message meaningful.
      err = n < 0 ? errno : EIO;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

bool isDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsNotDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Text that does not parse is still kept as an entry, only without spans.
HistoryEntry makeEntry(const std::string& text, Dialect dialect) {
  HistoryEntry e{text, {}};
  PrepareResult r = parseFragment(text, dialect);
  if (r.ok && r.program) e.spans = computeSpans(r.program->items(), sourceLines(text));
  return e;
}

// While persisting is true, historyFd is an open descriptor; both change together when an append
// fails. The transcript and history grow for the whole session.
struct Session {
  ReplTheme theme = rtDark;
  EditMode editMode = emUnset;
  DumpMode dumpMode = dmFull;
  RecallGranularity granularity = rgLine;
  Dialect dialect = dlCommon2024;
  InterpRef in;
  OutputCapture capture;
  std::vector<TranscriptItem> transcript;
  std::vector<HistoryEntry> history;
  std::string historyPath;
  int historyFd = -1;
  bool persisting = false;
  int status = 0;
};

// A non-empty environment value replaces the given path, and a directory gets a file name added,
// so "/tmp" becomes "/tmp/.vediraz_history". Every failure leaves persisting false, and the
// session goes on.
void openHistory(Session& s, const std::string& given) {
  std::string path = given;
  std::string env = envWithFallback("DORRIK_HISTFILE", "OMBRIX_HISTFILE", "");
  if (!env.empty()) path = env;
  if (!path.empty() && isDirectory(path))
    path = path + (path.back() == '/' ? "" : "/") + ".vediraz_history";
  // Stored before the file is tried, so that the settings menu can tell a path that failed from no
  // path at all.
  s.historyPath = path;
  if (path.empty()) return;
  std::string failure;
  if (existsNotDirectory(path)) {
    std::string text;
    int err = 0;
    // After a failed read the file is not opened for append either. If the read works and only the
    // open fails, the loaded entries stay available for recall.
    if (!readWholeFile(path, text, err)) {
      failure = std::strerror(err);
    } else {
      for (const std::string& t : splitHistoryEntries(text))
        s.history.push_back(makeEntry(t, s.dialect));
    }
  }
  if (failure.empty()) {
    // History can hold secrets typed at the prompt: a new file is the
    // user's alone.
    s.historyFd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (s.historyFd < 0) failure = "could not open for append";
  }
  if (!failure.empty()) {
    writeStderrQuiet("ombrix: can't use history file '" + path + "': " + failure +
                     "; using in-memory history only\n");
    return;
  }
  // Reached only with historyFd open.
  s.persisting = true;
}

void appendHistory(Session& s, const std::string& source) {
  if (!s.persisting) return;
  int err = 0;
  // The first failed append turns persistence off for the rest of the session, so the message
  // appears once and not after each fragment.
  if (!writeAll(s.historyFd, formatHistoryEntry(source), err)) {
    writeStderrQuiet("ombrix: can't write history file '" + s.historyPath +
                     "': " + std::strerror(err) + "; using in-memory history only\n");
    close(s.historyFd);
    s.historyFd = -1;
    s.persisting = false;
  }
}

// While a fragment runs, Ctrl-C ends the fragment, not the session: SIGINT
// is recorded and taken at the interpreter's next safe point. A SIGINT the
// REPL inherited as ignored stays ignored.
class InterruptScope {
 public:
  explicit InterruptScope(Interp& in) : in_(in), hadHandlers_(in.hasSignalHandlers) {
    // Leaves installed_ false, so the destructor touches nothing either.
    if (currentSignalIgnored(SIGINT)) return;
    installed_ = true;
    // Drops a SIGINT recorded earlier, which would otherwise end this fragment as soon as it
    // started.
    clearPendingSignal(SIGINT);
    installSignal(SIGINT, false);
    in_.interruptible = true;
    in_.hasSignalHandlers = true;
  }
  ~InterruptScope() {
    if (!installed_) return;
    in_.interruptible = false;
    // Puts back the value found on entry and not plain false, since the interpreter may have had
    // handlers before this scope.
    in_.hasSignalHandlers = hadHandlers_;
    resetSignalDefault(SIGINT);
    // Clears a Ctrl-C that arrived too late for the fragment to take it, so that it does not carry
    // over to later work.
    clearPendingSignal(SIGINT);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  Interp& in_;
  bool hadHandlers_;
  bool installed_ = false;
};

// Runs one fragment; false when it ended the session (`exit`).
bool runFragment(Session& s, const std::string& source) {
  PrepareResult r = parseFragment(source, s.dialect);
  // A fragment that fails to parse or prepare enters neither the transcript nor the history.
  if (!r.ok) {
    printReplError(r.error);
    return true;
  }
  // Recorded before the run, so a fragment that fails while running can still be recalled and
  // appears in a dump.
  s.transcript.push_back({0, source});
  // The spans must be computed before autoPrintFragment rewrites the tree, because they describe
  // the source as typed.
  s.history.push_back(HistoryEntry{source, computeSpans(r.program->items(), sourceLines(source))});
  appendHistory(s, source);
  // Without this the transcript item would repeat the output of earlier fragments.
  s.capture.activeOutput.clear();
  autoPrintFragment(r.program.get());
  // The interpreter holds every fragment's tree: functions defined in one
  // are called from the next.
  bool goOn = true;
  try {
    // Declared inside the try block, so unwinding restores SIGINT before any handler below prints
    // its message.
    InterruptScope interrupt(*s.in);
    runReplFragment(*s.in, r.program.get());
  } catch (const InterpSignal& sig) {
    if (sig.kind == skExit) {
      s.status = int(s.in->exitCode);
      goOn = false;
    } else {
      printReplError(sig.kind == skNext ? "next used outside a record loop"
                                        : "nextfile used outside a record loop");
    }
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  } catch (const std::bad_alloc&) {
    printReplError("out of memory");
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& e) {
    printReplError(e.what());
  }
  // Done after failed runs too, since a fragment may have defined functions before it stopped.
  s.in->replacedFunctions.push_back(r.program);
  // Output printed before an error is kept; a fragment that printed nothing adds no output item.
  if (!s.capture.activeOutput.empty()) s.transcript.push_back({1, s.capture.activeOutput});
  return goOn;
}

}  // namespace

// Standard output is flushed first so that the message follows the output that came before it. The
// prefix is added only when missing, so messages that already carry it are not marked twice.
void printReplError(std::string_view message) {
  flushQuietly();
  std::string m(message);
  if (m.rfind("ombrix: ", 0) != 0) m = "ombrix: " + m;
  writeStderrQuiet(m + "\n");
}

// A line holding only the byte 0x01 ends an entry, so entries may span lines. "a\nb\n\x01\nc"
// gives "a\nb" and "c": a non-empty tail with no marker still counts.
std::vector<std::string> splitHistoryEntries(std::string_view text) {
  std::vector<std::string> entries;
  std::vector<std::string_view> lines = splitLines(text);
  // A final line end leaves no empty line in splitLines, which is what the
  // newline after the last 0x01 produces.
  std::string cur;
  // Tells an entry with no lines yet from one whose first line is empty; testing cur alone would
  // lose leading empty lines.
  bool any = false;
  for (std::string_view l : lines) {
    if (l == "\x01") {
      entries.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    if (any) cur += "\n";
    cur += l;
    any = true;
  }
  if (any && !(cur.empty())) entries.push_back(cur);
  return entries;
}

// The inverse of splitHistoryEntries: "x" becomes "x\n\x01\n". The newline before the marker puts
// it on a line of its own, where the reader looks for it.
std::string formatHistoryEntry(std::string_view text) {
  std::string out(text);
  out += "\n\x01\n";
  return out;
}

// Input is kept in every mode. Output is kept as it is in dmFull, turned into comments in
// dmFullCommented and dropped in dmReplayable.
std::string renderTranscript(const std::vector<TranscriptItem>& items, DumpMode mode) {
  std::string out;
  // Ends each item with a newline so that the next one starts on its own line; empty text adds
  // nothing.
  auto add = [&](std::string_view t) {
    out += t;
    if (!t.empty() && t.back() != '\n') out += '\n';
  };
  for (const TranscriptItem& it : items) {
    if (it.kind == 0) {
      add(it.text);
      continue;
    }
    if (mode == dmFull) {
      add(it.text);
    } else if (mode == dmFullCommented && !it.text.empty()) {
      std::string c = "# ";
      for (size_t i = 0; i < it.text.size(); ++i) {
        c += it.text[i];
        // No marker follows a final newline: "1\n2\n" becomes "# 1\n# 2\n" with no stray "# " at
        // the end.
        if (it.text[i] == '\n' && i + 1 < it.text.size()) c += "# ";
      }
      add(c);
    }
  }
  return out;
}

bool runReplCommand(std::string_view line, ReplTheme& theme, EditMode& editMode, DumpMode& dumpMode,
                    bool& quit, const std::vector<TranscriptItem>& transcript) {
  std::string_view s = stripReplBlanks(line);
  if (s.empty() || s[0] != ':') return false;
  // s starts with a colon, which is no blank, so there is at least one word and w[0] exists.
  std::vector<std::string> w = words(s);
  const std::string& c = w[0];
  if (c == ":help" && w.size() == 1) {
    writeStdout(kReplHelp);
    flushQuietly();
  } else if ((c == ":quit" || c == ":q" || c == ":exit") && w.size() == 1) {
    quit = true;
  } else if (c == ":theme" || c == ":edit-mode" || c == ":dump-mode") {
    if (w.size() != 2) {
      printReplError(c == ":theme"       ? "usage: :theme dark|light|none"
                     : c == ":edit-mode" ? "usage: :edit-mode vi|emacs|unset"
                                         : "usage: :dump-mode full|full-commented|replayable");
    } else if (c == ":theme") {
      setWith(theme, w[1], parseThemeName);
    } else if (c == ":edit-mode") {
      setWith(editMode, w[1], parseEditModeName);
    } else {
      setWith(dumpMode, w[1], parseDumpModeName);
    }
  } else if (s == ":dump") {
    printReplError("usage: :dump <file>");
  } else if (s.rfind(":dump ", 0) == 0 ||
             (s.size() > 5 && s.substr(0, 5) == ":dump" && isReplBlank(s[5]))) {
    // The path is the whole rest of the line and not one word, so ":dump my file" writes to "my
    // file".
    std::string path(stripReplBlanks(s.substr(5)));
    if (path.empty()) {
      printReplError("usage: :dump <file>");
      return true;
    }
    std::string text = renderTranscript(transcript, dumpMode);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int err = 0;
    bool ok = fd >= 0;
    if (!ok) err = errno;
    if (ok) ok = writeAll(fd, text, err);
    // close can report a write error that write did not. It counts only when all went well so far,
    // so the first error is the one reported.
    if (fd >= 0 && close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) printReplError("can't write dump '" + path + "': " + std::strerror(err));
  } else {
    printReplError("unrecognized REPL command '" + std::string(s) + "'");
  }
  return true;
}

int runRepl(ReplTheme theme, DumpMode dumpMode, EditMode editMode, RecallGranularity granularity,
            const std::string& historyPath, Dialect dialect) {
  Session s;
  s.theme = theme;
  s.editMode = editMode;
  s.dumpMode = dumpMode;
  s.granularity = granularity;
  s.dialect = dialect;
  AnalysisResult none;
  s.in = newInterp(newProgram({}), {}, dialect, false, none, true);
  openHistory(s, historyPath);
  HistoryCursor cursor;
  // The cursor points at the vector itself and not at its elements, so entries added later are
  // seen and reallocation does no harm.
  cursor.entries = &s.history;
  gCapture = &s.capture;
  OutputSinkHook sink;
  sink.fn = replOutputSink;
  setOutputSink(*s.in, sink);
  std::string buffer, line;
  int64_t depth = 0;
  std::string prompt(kPrompt);
  SessionSettings settings{s.theme, s.editMode, s.dumpMode, s.granularity};
  bool unfinished = false;
  for (;;) {
    if (!readReplLine(prompt, settings, s.persisting, s.historyPath, cursor, line)) {
      // Input that ends between entries is a normal end; only an open bracket makes it unfinished.
      unfinished = depth > 0;
      break;
    }
    // Commands are recognised only at the start of an entry. Inside open brackets a line starting
    // with a colon is part of the fragment.
    if (depth == 0 && buffer.empty()) {
      bool quit = false;
      if (runReplCommand(line, s.theme, s.editMode, s.dumpMode, quit, s.transcript)) {
        if (quit) break;
        prompt = kPrompt;
        continue;
      }
    }
    if (!buffer.empty()) buffer += "\n";
    buffer += line;
    // A recalled entry holding newlines is scanned as one line.
    depth += bracketDelta(line);
    if (depth > 0) {
      prompt = kContinuePrompt;
      continue;
    }
    prompt = kPrompt;
    // One closing bracket too many discards everything gathered for this entry, including its
    // earlier lines.
    if (depth < 0) {
      printReplError("unmatched closing brace/paren/bracket");
      buffer.clear();
      depth = 0;
      continue;
    }
    std::string source(stripReplBlanks(buffer));
    buffer.clear();
    if (source.empty()) continue;
    if (!runFragment(s, source)) break;
  }
  editorWrite("\n");
  // Lines gathered for an entry that never closed were not run: piped
  // input cut short must not read as a session that did all it was given.
  if (unfinished) {
    printReplError(
        "input ended inside an unfinished entry (its open brackets never closed); it was not run");
    s.status = 1;
  }
  if (s.historyFd >= 0) close(s.historyFd);
  // Cleared before the interpreter goes, so anything it still prints reaches standard output
  // without being captured.
  gCapture = nullptr;
  s.in.reset();
  return s.status;
}

}  // namespace ombrix
