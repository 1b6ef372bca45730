// Record input of the AWK runtime: one `GetlineSource` per open input (main
// input, getline files and commands) over our own 128 KiB+ buffered reader,
// records under every RS mode, and getline by name with close.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/text/blank_mask.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// A read buffer over one descriptor. The unread bytes are [pos, end) of buf;
// a record straddling a refill is moved to the front, and the buffer grows
// only when one record is longer than it. Read errors raise AwkFatalError
// "ombrix: <name>: <system text>".
class InputReader {
 public:
  // As large as a file copy's reads: fewer, page-aligned system calls.
  static constexpr size_t kMinBuf = 128 * 1024;
  InputReader(int fd, std::string name, bool ownsFd);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Reads once more from the descriptor, keeping the unread bytes (and the
  // one byte before them). False at the end of input; no bytes are lost.
  bool fill();
  // Reads until the end of input.
  void fillAll();
  // Puts bytes back in front of the unread ones.
  void unread(const char* p, size_t n);
  void closeFd();

  const char* data() const noexcept { return buf_; }
  size_t pos = 0;
  size_t end = 0;
  bool eof = false;
  int fd;
  std::string name;

 private:
  void makeRoom(size_t want);
  char* buf_ = nullptr;
  size_t cap_ = 0;
  bool ownsFd_;
};

enum GetlineSourceKind : uint8_t { gskFile = 0, gskCommand = 1 };

// One open input. The reader is the source's own, or the process's shared
// standard-input reader. In buffered form the records follow the rules of the
// whole remaining input (the reader refills as a record needs more bytes).
struct GetlineSource : RtObject {
  GetlineSource();
  ~GetlineSource();

  GetlineSourceKind kind = gskFile;
  InputReader* reader = nullptr;
  bool isStdin = false;  // reader is the shared standard-input reader
  pid_t process = -1;    // gskCommand: the running command
  bool isOpen = true;
  bool regexBuffered = false;
  bool atBufferStart = false;  // no record served since the buffered form began
  Str scratch;                 // reused line of the paragraph reader
};

// Whether a multi-character RS is refused (the two POSIX dialects). Per
// thread: each thread's interpreter or runtime state sets it at start-up.
void setStrictSingleCharRs(bool on) noexcept;
bool strictSingleCharRs() noexcept;

// A source over an already open descriptor, which it then owns (closed by
// closeGetlineSource); fd 0 uses the shared reader and is never closed, so a
// closed and re-wrapped standard input reads on where it stopped.
Ref<GetlineSource> wrapOpenFile(int fd, std::string_view name);
inline Ref<GetlineSource> wrapStdin() { return wrapOpenFile(0, "standard input"); }
// "-", "/dev/stdin" and "/dev/fd/0" are standard input, "/dev/fd/N" a
// duplicate of descriptor N; nil when the file cannot be opened. Flushes the
// output files first.
Ref<GetlineSource> openGetlineFile(std::string_view path);
// "ombrix: can't open file NAME: REASON" on standard error (the reason is
// err's text): a main-input operand that cannot be read; the walk goes on
// to the next one.
void reportUnopenedOperand(std::string_view name, int err);
// Starts the command with its output on a pipe; nil when it cannot start.
Ref<GetlineSource> openGetlineCommand(std::string_view cmd);

// The next record under rs into dest (reusing its storage); false at the end
// (dest is then empty). A nil or closed source has no records.
bool readRecordInto(GetlineSource* src, std::string_view rs, Str& dest);
// Whether a thread besides the program's own may read standard input. The
// shared standard-input reader takes its lock only from then on: the flag is
// raised before the first worker thread starts and never lowered, so the
// thread that raises it is the only one that ever read without the lock.
extern std::atomic<bool> gStdinShared;
inline bool stdinShared() noexcept { return gStdinShared.load(std::memory_order_relaxed); }
// Called before a thread that may run program code starts.
inline void markStdinShared() noexcept { gStdinShared.store(true, std::memory_order_relaxed); }

// Run before a read of standard input that finds nothing there yet, so
// would wait; none by default. A hatchling writes out its pending output
// there: its parent may be waiting for that output before it sends more.
void setBeforeStdinWait(void (*fn)()) noexcept;

// Where src's reader stands in the file it reads: the offset of its next
// unserved byte, and the file's size; {-1, -1} when src is not an open
// regular non-empty file. Takes the shared standard-input reader's lock, as
// another thread's getline may be filling that reader.
std::pair<int64_t, int64_t> readerFilePosition(GetlineSource& src) noexcept;

// Whether lines of src may be taken straight from its buffer: open, not the
// shared standard-input reader while it takes a lock, and not in the
// buffered form of a regex RS.
inline bool linesFromBuffer(const GetlineSource& src) noexcept {
  return src.isOpen && (!src.isStdin || !stdinShared()) && !src.regexBuffered;
}
// The text of the len-byte line at base: a CR before its newline is not
// part of it.
inline size_t lineTextLength(const char* base, size_t len) noexcept {
  return len > 0 && base[len - 1] == '\r' ? len - 1 : len;
}
// The next line already whole in the reader's buffer, consumed: [p, p + n)
// is its text without the newline and a CR before it, valid until the next
// read. False, consuming nothing, when the buffer holds no newline.
[[gnu::always_inline]] inline bool takeBufferedLine(InputReader& r, const char*& p,
                                                    size_t& n) noexcept {
  const char* base = r.data() + r.pos;
  size_t avail = r.end - r.pos;
  const void* hit = avail ? std::memchr(base, '\n', avail) : nullptr;
  if (!hit) return false;
  size_t len = size_t(static_cast<const char*>(hit) - base);
  r.pos += len + 1;
  p = base;
  n = lineTextLength(base, len);
  return true;
}
// takeBufferedLine that also gives the line's blank mask (hintBlankMask's),
// made from the loads that look for its end: a short line is read once.
[[gnu::always_inline]] inline bool takeBufferedLineMasked(InputReader& r, const char*& p, size_t& n,
                                                          uint64_t& blank) noexcept {
#if defined(__SSE2__)
  const char* base = r.data() + r.pos;
  size_t avail = r.end - r.pos;
  if (avail >= 64) {
    uint64_t bl = 0;
    size_t len = 0;
    bool found = false;
    for (size_t k = 0; k < 64; k += 16) {
      uint32_t m;
      bl |= blankMask16Nl(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k)), m) << k;
      if (m) {
        len = k + size_t(__builtin_ctz(m));
        found = true;
        break;
      }
    }
    if (!found) {
      const void* hit = std::memchr(base + 64, '\n', avail - 64);
      if (!hit) return false;
      len = size_t(static_cast<const char*>(hit) - base);
    }
    r.pos += len + 1;
    p = base;
    n = lineTextLength(base, len);
    blank = n < 64 ? bl | ~uint64_t(0) << n : bl;
    return true;
  }
#endif
  if (!takeBufferedLine(r, p, n)) return false;
  blank = hintBlankMask(p, n, n);
  return true;
}
// The same as a value: the record, or none at the end.
inline std::optional<Str> readRecord(GetlineSource* src, std::string_view rs) {
  Str rec;
  if (!readRecordInto(src, rs, rec)) return std::nullopt;
  return rec;
}
// The steps of readRecordInto.
bool readSourceLine(GetlineSource& src, Str& dest);
bool readParagraphRecord(GetlineSource& src, Str& dest);
bool serveFromBuffer(GetlineSource& src, std::string_view rs, Str& dest);
void readAllRemaining(GetlineSource& src);
[[noreturn]] void rejectMultiCharRs(std::string_view rs);
// 0 for a file, the command's status for a command, -1 when nil or closed.
int closeGetlineSource(GetlineSource* src);

struct GetlineResult {
  int status = -1;  // 1 a record, 0 the end, -1 cannot open or start
  Str record;
};

struct InputEntry {
  std::string name;
  Ref<GetlineSource> source;
};
using InputTable = std::vector<InputEntry>;

GetlineResult awkGetlineFile(InputTable& table, std::string_view name, std::string_view rs);
GetlineResult awkGetlineCommand(InputTable& table, std::string_view cmd, std::string_view rs);
// Closes the first stream of that name, searching input files, input
// commands, output files, output pipes in that order; -1 when none is open.
int awkClose(std::string_view name, InputTable& inFiles, InputTable& inCmds, OutputTable& outFiles,
             OutputTable& outPipes);
// Closes every source of the table and empties it (end of a run).
void closeInputTable(InputTable& table);

}  // namespace ombrix
