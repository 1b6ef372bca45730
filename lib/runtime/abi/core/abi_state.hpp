// The per-thread state of a compiled program: every table the C ABI keeps
// (values by handle, globals, call frames, arrays, the record, the streams,
// the special variables) in one record per OS thread, so a compiled
// program's threads run without locks. Emitted C never sees this type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/text/fields.hpp"
#include "runtime/text/getval.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/short_copy.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_num_array.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/record_type.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// Where the string arena stood: frames and value resets cut back to it.
struct AbiArenaMark {
  size_t chunk = 0;
  size_t used = 0;
};

// NUL-terminated texts handed to C. Chunks never move or shrink while the
// thread lives, so a pointer stays valid until the arena is cut back below
// it; a text longer than a chunk gets a chunk of its own.
class AbiArena {
 public:
  AbiArena() = default;
  AbiArena(const AbiArena&) = delete;
  AbiArena& operator=(const AbiArena&) = delete;
  ~AbiArena();

  const char* put(const char* p, size_t n);
  // Room for n bytes and a NUL, for texts built in place; commit(n) ends one.
  char* reserve(size_t n);
  const char* commit(size_t n);
  AbiArenaMark mark() const noexcept { return {cur_, used_}; }
  void cutBack(AbiArenaMark m) noexcept {
    if (m.chunk < cur_ || (m.chunk == cur_ && m.used < used_)) {
      cur_ = m.chunk;
      used_ = m.used;
    }
    if (chunks_.size() > cur_ + 1) dropHugeTail();
  }
  void clear() noexcept { cutBack({0, 0}); }
  // Bytes in use, for tests.
  size_t liveBytes() const noexcept;
  // Bytes the chunks hold, in use or not, for tests.
  size_t heldBytes() const noexcept;

 private:
  // Huge one-text chunks past the current one go back at once.
  void dropHugeTail() noexcept;
  struct Chunk {
    char* p;
    size_t cap;
  };
  static constexpr size_t kChunk = 64 * 1024;
  std::vector<Chunk> chunks_;
  size_t cur_ = 0;   // chunk in use
  size_t used_ = 0;  // bytes used in it
};

// An array a -v made a scalar, with the value the scalar holds.
struct AbiScalarArray {
  int handle = -1;
  AwkValue value;
};

// A for-in snapshot: the keys a loop walks, captured at its start.
struct AbiIterSnapshot {
  std::vector<Str> keys;
  size_t frameDepth = 0;  // the frame it belongs to; popped with it
};

// A typed Dict's keys and values, captured when a compiled for-in loop
// over it starts; the loop walks them by position.
struct AbiDictIter {
  std::vector<int64_t> intKeys;
  std::vector<Str> strKeys;
  std::vector<int64_t> intVals;
  std::vector<double> floatVals;
  int frameDepth = 0;  // the frame it was started in; dropped with it
};

// Where a reference parameter's slot reads and writes while its call runs:
// a global slot (depth -1) or a slot of the frame at that depth (1-based).
// Depth 0 marks a slot that holds its own value.
struct RefTarget {
  int depth = 0;
  int slot = 0;
  // A declared integer variable: what a store leaves is read as its integer.
  bool intCell = false;
  // Its width code for the stores that fit it (0 int64, 1 to 6 the narrow
  // types, 7 the saturating rest); -1 keeps the store's integer unchecked.
  int8_t intType = -1;
};

// One user-function call depth.
struct CallFrame {
  std::vector<AwkValue> locals;
  // Per slot, once a reference parameter is bound (empty until then, so
  // local access looks here only in frames that bind one).
  std::vector<RefTarget> refs;
  // Per slot, the width code of a declared integer the compiled code holds
  // in a C variable and lends to a reference parameter (kNoIntCell for
  // none; empty until one is lent).
  std::vector<int8_t> intTypes;
  size_t valsLen = 0;        // the value table's length at the push
  AbiArenaMark arena;        // the string arena at the push
  size_t tempArraysLen = 0;  // temporary arrays made before the push
  int64_t savedChunk = 0;    // the region allocator's position at the push
  int64_t savedUsed = 0;
  size_t printStageLen = 0;  // staged prints under way at the push

  static constexpr int8_t kNoIntCell = -2;
  int8_t intTypeAt(int slot) const {
    return size_t(slot) < intTypes.size() ? intTypes[size_t(slot)] : kNoIntCell;
  }

  // The variable a slot is bound to, or null when it holds its own value.
  const RefTarget* boundRef(int slot) const {
    if (size_t(slot) >= refs.size() || refs[size_t(slot)].depth == 0) return nullptr;
    return &refs[size_t(slot)];
  }
};

// Slots a region owns: set to the empty value when the region ends.
struct RegionOwnedEntry {
  int64_t mark = 0;        // the owning region's mark
  int64_t frameDepth = 0;  // local slots: the frame's depth (1-based); 0 for a global
  int64_t first = 0;       // first slot
  int64_t last = 0;        // one past the last slot
  bool isLocal = false;
};

// printf's argument lists: a stack, so a sprintf can run inside the
// arguments of another. Lists above `depth` keep their room for reuse.
struct AbiPfStack {
  std::vector<std::vector<AwkValue>> lists;
  size_t depth = 0;
  void clear() noexcept {
    for (std::vector<AwkValue>& l : lists) l.clear();
    depth = 0;
  }
};

// A byte buffer that grows and is kept: room for a piece is one compare.
class AbiTextBuf {
 public:
  AbiTextBuf() noexcept = default;
  AbiTextBuf(const AbiTextBuf&) = delete;
  AbiTextBuf& operator=(const AbiTextBuf&) = delete;
  AbiTextBuf(AbiTextBuf&& o) noexcept : p_(o.p_), len_(o.len_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.len_ = o.cap_ = 0;
  }
  AbiTextBuf& operator=(AbiTextBuf&&) = delete;
  ~AbiTextBuf() { std::free(p_); }

  void clear() noexcept { len_ = 0; }
  size_t size() const noexcept { return len_; }
  bool empty() const noexcept { return len_ == 0; }
  std::string_view view() const noexcept { return {p_, len_}; }
  // Short pieces (fields, OFS) by overlapping word copies, no library call.
  void append(std::string_view t) {
    size_t n = t.size();
    if (cap_ - len_ < n) grow(n);
    char* d = p_ + len_;
    const char* p = t.data();
    copyBytesShort(d, p, n);
    len_ += n;
  }

 private:
  void grow(size_t more);
  char* p_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// One print being staged: its items' texts back to back, the OFS of the
// print's start between them, and where each item lies.
struct AbiPrintStage {
  AbiTextBuf text;
  size_t items = 0;  // the arguments written into text
  Str ofs;           // the OFS and OFMT when the print began
  Str ofmt;
  // Where each argument's text lies in text, and the numbers whose text
  // OFMT gave (argument index, value): the line is joined again from them
  // when an argument's evaluation changed OFS or OFMT.
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::pair<size_t, double>> nums;
};

// Staged prints: a stack, so an argument may call a function that prints.
// Stages above `depth` keep their room, so a print per record allocates
// nothing once warm.
struct AbiPrintStack {
  std::vector<AbiPrintStage> stages;
  size_t depth = 0;
  size_t size() const noexcept { return depth; }
  bool empty() const noexcept { return depth == 0; }
  // Drops the stages above n (a frame's prints, left by an early return).
  void resize(size_t n) noexcept {
    if (n < depth) depth = n;
  }
  void clear() noexcept { depth = 0; }
};

struct Pool2D;          // pooled two-part subscripts of one array handle
struct AbiArrayExtras;  // per-handle state kept beside the three arrays

// Pattern texts looked up by view, without making a key string.
struct AbiTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view t) const noexcept { return std::hash<std::string_view>{}(t); }
};

struct AbiSource {
  std::string name;
  Ref<GetlineSource> source;
};

struct AbiState {
  AbiState();
  ~AbiState();

  // The first failure no entry handled: entries stop at their first check
  // while it is set, and the report points print it once.
  bool failed = false;
  std::string failMsg;
  // Whether the interpreter reports that failure after the output printed
  // so far (its run loop writes only its fatal errors at once).
  bool failOutputFirst = false;

  std::vector<AwkValue> ombrixVals;  // entry 0: the empty value, never cut
  Str gOmbrixFS, gOmbrixOFS, gOmbrixORS, gOmbrixRS, gOmbrixSUBSEP, gOmbrixCONVFMT, gOmbrixOFMT;
  // Those texts and FILENAME are what the runtime splits, joins and formats
  // with; a number or an input text stored into one is still a value and
  // reads back as stored: bit k of the mask marks gOmbrixTextHeld[k] live,
  // k in the order FS OFS ORS RS SUBSEP OFMT CONVFMT FILENAME.
  AwkValue gOmbrixTextHeld[8];
  uint8_t gOmbrixTextHeldMask = 0;
  std::unordered_map<std::string, int> gOmbrixGlobalNames;
  // The C variables of declared integer globals by slot, with their width
  // code (0 for int64): an operand's name=value stores there.
  struct IntCell {
    long long* cell = nullptr;
    int type = 0;
  };
  std::vector<IntCell> gOmbrixIntCells;
  std::vector<AwkValue> ombrixGlobals;
  int64_t gOmbrixNR = 0, gOmbrixFNR = 0;
  // NR or FNR set to a fraction, or past 2^53, counts on in a double,
  // rounding as the interpreter's does.
  struct CounterValue {
    double d = 0;
    bool dbl = false;
    // The text an operand or -v gave, what the counter reads as while it
    // still holds `keptAt` (a record moves it on, a double one clears kept).
    bool kept = false;
    int64_t keptAt = 0;
    AwkValue keptText;
  };
  CounterValue gOmbrixNRValue, gOmbrixFNRValue;
  RecordFields gOmbrixRF;
  Str gOmbrixRecord;
  // A field or NF store asked for $0 to be rebuilt with the OFS and CONVFMT
  // of that moment, kept here until $0 is read.
  bool gOmbrixRecordDirty = false;
  // The type a store into $0 gave it (and its number), until the next
  // record read, getline into $0 or rebuild; the text is the record's.
  RecordType gOmbrixRecordType = rtText;
  double gOmbrixRecordNum = 0;
  Str gOmbrixRebuildOfs, gOmbrixRebuildConvfmt;
  Str gOmbrixLineBuf;
  bool gOmbrixStrictParagraphNewlineSplit = false;
  bool gOmbrixRawArgs = false;
  Ref<AwkArray> gOmbrixARGV, gOmbrixENVIRON;
  char** gOmbrixArgvRaw = nullptr;
  int gOmbrixArgvRawCount = 0;
  double gOmbrixARGC = 0;  // as the program stored it
  Str gOmbrixFILENAME;
  int64_t gOmbrixArgIdx = 1;
  // Globals a compiled record loop holds in C doubles (ombrix_g_hold_num):
  // an operand assignment of the input's walk may store into any of them.
  struct HeldNum {
    int slot;
    double* value;
    int* stored;
  };
  std::vector<HeldNum> heldNums;
  Ref<GetlineSource> gOmbrixCurSrc;
  bool gOmbrixUsedStdin = false, gOmbrixAnyFileOpened = false;
  int gOmbrixInputExitCode = 0;
  InputTable ombrixOpenInFiles, ombrixOpenInCmds;
  GvTable ombrixGvFiles, ombrixGvCmds;
  Ref<GvSource> gOmbrixGvMainSrc;
  std::string ombrixThreadOutput;
  size_t ombrixHatchArgs = 0;  // a worker's argument handles 1..n, kept by ombrix_thread_init
  AbiArena ombrixArena;
  const char* rgTop = "";
  size_t rgTopLen = 0;  // rgTop's length: a number's text under a %c CONVFMT may hold a NUL
  std::vector<AbiIterSnapshot> ombrixIterBuf;  // the for-in stack, innermost last
  std::vector<CallFrame> ombrixFrames;         // records kept for reuse; current at depth - 1
  int ombrixFrameDepth = 0;
  // Variables whose slot a freeze made immutable, as reference parameters
  // reach them: a store through any name bound to one fails.
  std::vector<RefTarget> frozenSlots;
  AwkValue ombrixRetVal;
  AbiPfStack ombrixPfStack;
  AbiPrintStack gOmbrixPrintStage;
  std::vector<RegionOwnedEntry> ombrixRegionOwned;
  std::vector<Ref<AwkArray>> ombrixArrays;
  std::vector<Ref<AwkNumArray>> ombrixNumArrays;
  IntArrayRegistry ombrixIntArrays;
  std::vector<Pool2D*> ombrixPool2D;
  // Handles of arrays a -v made scalars: their storage is gone, so every use
  // meets the missing array and fails as the interpreter's use does.
  std::vector<AbiScalarArray> ombrixScalarArrays;
  // Per handle, whether the program has used it as an array, as the
  // interpreter's first use makes its variable one: an assignment operand
  // may make a name never used so a scalar, not one used while empty.
  std::vector<uint8_t> ombrixArrayMade;
  std::vector<int> ombrixTempArrays;  // handles made by ombrix_alloc_* in live frames
  // What a tail call carries of the reference slots it keeps: the binding,
  // or the slot's own value where it has none (reused between calls).
  std::vector<RefTarget> tailCarriedRefs;
  std::vector<AwkValue> tailCarriedOwn;
  std::vector<int> ombrixFreeArrays;  // temporary handles given back, for reuse
  std::unordered_map<std::string, int, AbiTextHash, std::equal_to<>> ombrixReCache;
  std::vector<Ref<RtObject>> ombrixReList;  // each a compiled Regex
  // Ids of pattern literals by their address: a literal's text never
  // changes, so a match in a record loop neither hashes nor compares it.
  struct ReLitSlot {
    const char* pattern = nullptr;
    int id = -1;
  };
  std::array<ReLitSlot, 64> ombrixReLitCache{};
  // The id each compiled expression got when a regex value was used as a
  // pattern: `$0 ~ re` on every record reuses it instead of growing the list.
  std::unordered_map<const RtObject*, int> ombrixReIdOfRegex;
  double gOmbrixRStart = 0, gOmbrixRLength = 0;
  std::string ombrixLiveKey;                 // NUL-terminated: the cursor walk hands out its bytes
  std::vector<AbiDictIter> ombrixDictIters;  // a stack: ids are indices
  bool ombrixInSigHandler = false;
  std::string ombrixSigSavedIoErr, ombrixSigSavedFsErr;
  int32_t ombrixSigPrevActive = 0;
};

AbiState* abiCreateState();
// The calling thread's record is not freed when the thread ends: the
// program is about to exit, and freeing large arrays only costs time.
void abiKeepStateAtExit() noexcept;
// The thread-local words the entries test on every call are in the static
// TLS block: one load each. The runtime is linked into programs and loaded
// with them, never opened later.
extern thread_local constinit AbiState* tAbiState __attribute__((tls_model("initial-exec")));

// Set when a value reset may have work: the value table or the string arena
// grew, a frame was pushed or popped, a failure was recorded. Compiled code
// resets values at every statement, and most statements make nothing, so
// the reset tests this alone (and whether a region is open). Whatever grows
// the value table does so through abiPushValue, which sets it.
extern thread_local constinit bool tAbiResetDue __attribute__((tls_model("initial-exec")));

// This thread's state, made on first use.
[[gnu::always_inline]] inline AbiState& abi() {
  AbiState* s = tAbiState;
  if (__builtin_expect(s == nullptr, 0)) s = abiCreateState();
  return *s;
}

// The empty value: "", 0, string valid, number valid, is-string.
inline AwkValue abiEmptyValue() {
  AwkValue v;
  v.flags = flagStrValid | flagNumValid | flagIsStr;
  return v;
}

// The program set a record counter to this number: the 64-bit counter takes
// its whole part, and a number it cannot follow exactly counts on as a double.
void abiSetCounterNum(int64_t& counter, AbiState::CounterValue& c, double num);
// An operand or -v gave the counter this text: its number as above, the
// text read back until a record moves the counter.
void abiSetCounterText(int64_t& counter, AbiState::CounterValue& c, std::string_view text);

// One more record on a counter; true when a 64-bit counter overflowed.
inline bool abiBumpCounter(int64_t& counter, AbiState::CounterValue& c) {
  if (__builtin_expect(c.dbl, 0)) {
    c.d += 1;
    c.kept = false;
  }
  if (!__builtin_add_overflow(counter, 1, &counter)) return false;
  counter = INT64_MAX;
  return !c.dbl;
}

// A counter back at zero (a new file for FNR, a new run).
inline void abiResetCounter(int64_t& counter, AbiState::CounterValue& c) {
  counter = 0;
  c.dbl = false;
  c.kept = false;
}
// FNR back at zero for the next input: a text given at exactly zero still
// reads back, since the counter has not moved from the number it gave.
inline void abiRewindCounter(int64_t& counter, AbiState::CounterValue& c) {
  c.kept = c.kept && !c.dbl && c.keptAt == 0;
  counter = 0;
  c.dbl = false;
}

}  // namespace ombrix
