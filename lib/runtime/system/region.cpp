// The region allocator's per-thread state: chunks that double in size and
// are kept for reuse, a stack of marks, counters, and the statistics report
// that OMBRIX_REGION_STATS arms at process exit.
#include "runtime/system/region.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// Hands out memory by moving a position (chunk index, bytes used) forward through the calling
// thread's malloc'd chunks, and takes it back by moving that position to an earlier one.
// regionEnter saves the position as a mark, and regionLeave and regionReset restore a saved one. A
// rewind frees no chunk, so later allocations pass through the same chunks again. This counter
// mirrors the length of the mark stack, so code that changes marks must update it too.
thread_local constinit int64_t tRegionMarks __attribute__((tls_model("initial-exec"))) = 0;

namespace {

struct Chunk {
  char* start = nullptr;
  int64_t size = 0;
};

// The position is held as an index and an offset, not a pointer, so a mark stays usable when the
// chunk vector reallocates.
struct Mark {
  int64_t chunk;
  int64_t used;
  int64_t slots;
  int64_t owner;
};

struct RegionState {
  std::vector<Chunk> chunks;
  // Stays 0 while chunks is still empty, so check for emptiness before indexing with it.
  int64_t chunk = 0;
  int64_t used = 0;
  std::vector<Mark> marks;
  std::vector<AwkValue> vals;  // value slots; nothing here adds any
  int64_t enters = 0;
  int64_t leaves = 0;
  int64_t allocs = 0;
  int64_t slotAllocs = 0;
  bool statsArmed = false;

  ~RegionState() {
    for (Chunk& c : chunks) std::free(c.start);
  }
};

// The state lives on the heap behind a plain pointer: exit handlers run
// after the exiting thread's thread-local objects are destroyed. The program
// runs on a large-stack thread, not on the one that calls exit, so the report
// reads the state of the thread that armed it; that state is never freed.
thread_local RegionState* gRegionPtr = nullptr;
std::atomic<RegionState*> gReportedState{nullptr};

// Frees the thread's state when the thread ends, except the one state statsHook will still read
// during exit.
struct RegionReaper {
  ~RegionReaper() {
    if (gRegionPtr != nullptr && gRegionPtr != gReportedState.load()) {
      delete gRegionPtr;
      gRegionPtr = nullptr;
    }
  }
};
thread_local RegionReaper gRegionReaper;

RegionState& region() {
  if (gRegionPtr == nullptr) {
    gRegionPtr = new RegionState();
    (void)&gRegionReaper;  // instantiates the thread's reaper
  }
  return *gRegionPtr;
}

constexpr int64_t kFirstChunk = 65536;

Chunk newChunk(int64_t size) {
  void* p = std::malloc(size_t(size));
  if (p == nullptr) throw std::bad_alloc();
  return Chunk{static_cast<char*>(p), size};
}

// Chunks past the restored position keep their memory, but nothing in them counts as allocated any
// more.
void restore(RegionState& r, const Mark& m) noexcept {
  r.chunk = m.chunk;
  r.used = m.used;
  if (int64_t(r.vals.size()) > m.slots) r.vals.resize(size_t(m.slots));
}

std::string statsLineOf(const RegionState& r);

// Reads the state through gReportedState, since region() would create an empty one for the thread
// calling exit. The loop continues after a short write: if 60 of 100 bytes go out, the next write
// sends the other 40.
void statsHook() {
  RegionState* r = gReportedState.load();
  if (r == nullptr) return;
  try {
    std::string line = statsLineOf(*r) + "\n";
    const char* p = line.data();
    size_t n = line.size();
    while (n > 0) {
      ssize_t w = ::write(2, p, n);
      if (w <= 0) break;
      p += w;
      n -= size_t(w);
    }
  } catch (...) {
    // The report is best effort at exit.
  }
}

}  // namespace

int64_t regionEnter(int64_t owner) {
  RegionState& r = region();
  // The environment is read once per thread state, whatever the answer. Unset, empty or "0" leaves
  // the report off. The exchange succeeds for one thread only, so the hook is registered once.
  if (!r.statsArmed) {
    r.statsArmed = true;
    const char* s = std::getenv("OMBRIX_REGION_STATS");
    RegionState* none = nullptr;
    if (s != nullptr && *s != '\0' && std::strcmp(s, "0") != 0 &&
        gReportedState.compare_exchange_strong(none, &r))
      std::atexit(statsHook);
  }
  ++r.enters;
  r.marks.push_back(Mark{r.chunk, r.used, int64_t(r.vals.size()), owner});
  // Set after push_back, so the mirror still matches the stack if push_back throws. With two marks
  // already held, the new depth is 3 and the returned index 2.
  tRegionMarks = int64_t(r.marks.size());
  return tRegionMarks - 1;
}

void regionLeave(int64_t mark) noexcept {
  RegionState& r = region();
  if (mark < 0 || mark >= int64_t(r.marks.size())) return;
  // Marks above the given one are left with it: leaving mark 1 of 4 counts 3 leaves.
  r.leaves += int64_t(r.marks.size()) - mark;
  // Copied out first, because the resize destroys the element.
  Mark m = r.marks[size_t(mark)];
  r.marks.resize(size_t(mark));
  tRegionMarks = mark;
  restore(r, m);
}

void regionReset() noexcept {
  RegionState& r = region();
  if (r.marks.empty()) return;
  r.leaves += int64_t(r.marks.size());
  // The bottom mark holds the oldest saved position, so restoring it alone undoes all the regions
  // above.
  Mark m = r.marks.front();
  r.marks.clear();
  tRegionMarks = 0;
  restore(r, m);
}

bool regionMarkOwnedBy(int64_t mark, int64_t depth) noexcept {
  RegionState& r = region();
  if (mark < 0 || mark >= int64_t(r.marks.size())) return false;
  return r.marks[size_t(mark)].owner >= depth;
}

void regionPosition(int64_t& chunk, int64_t& used) noexcept {
  RegionState& r = region();
  chunk = r.chunk;
  used = r.used;
}

void regionResetTransient(int64_t chunk, int64_t used) noexcept {
  RegionState& r = region();
  // Without marks the floor is the very start of the first chunk.
  int64_t floorChunk = 0, floorUsed = 0;
  if (!r.marks.empty()) {
    floorChunk = r.marks.back().chunk;
    floorUsed = r.marks.back().used;
  }
  // Positions compare by chunk first, then by offset. With the innermost mark at (1, 64), a
  // request for (0, 500) becomes (1, 64).
  if (chunk < floorChunk || (chunk == floorChunk && used < floorUsed)) {
    chunk = floorChunk;
    used = floorUsed;
  }
  // Moves backwards only: a position saved before a deeper rewind may now lie ahead, and going
  // there would skip over free memory.
  if (chunk < r.chunk || (chunk == r.chunk && used < r.used)) {
    r.chunk = chunk;
    r.used = used;
  }
}

void* regionAlloc(size_t size) {
  RegionState& r = region();
  if (size == 0) size = 1;
  // Keeps the rounding below within int64_t. A size of 13 becomes 20 & ~7 = 16, and a size of 0,
  // taken as 1, becomes 8.
  if (size > size_t(INT64_MAX) - 7) throw std::overflow_error("region allocation size overflow");
  const int64_t n = int64_t((size + 7) & ~size_t(7));
  if (r.chunks.empty()) {
    r.chunks.push_back(newChunk(n > kFirstChunk ? n : kFirstChunk));
    r.chunk = 0;
    r.used = 0;
  } else if (r.chunks[size_t(r.chunk)].size - r.used < n) {
    const size_t next = size_t(r.chunk) + 1;
    if (next < r.chunks.size()) {
      Chunk& c = r.chunks[next];
      // A chunk after the current one holds no live allocation, so it may be replaced. For a
      // 131072-byte chunk and a request of 300000, doubling gives only 262144, so the new chunk
      // has exactly 300000 bytes.
      if (c.size < n) {
        if (c.size > INT64_MAX / 2) throw std::overflow_error("region chunk size overflow");
        int64_t want = c.size * 2 > n ? c.size * 2 : n;
        // Allocated before the old chunk is freed, so a failed malloc leaves the list intact.
        Chunk fresh = newChunk(want);
        std::free(c.start);
        c = fresh;
      }
    } else {
      int64_t cur = r.chunks[size_t(r.chunk)].size;
      if (cur > INT64_MAX / 2) throw std::overflow_error("region chunk size overflow");
      r.chunks.push_back(newChunk(cur * 2 > n ? cur * 2 : n));
    }
    // The position moves only once the next chunk is ready. The tail of the chunk left behind
    // stays unused until a rewind.
    r.chunk = int64_t(next);
    r.used = 0;
  }
  char* p = r.chunks[size_t(r.chunk)].start + r.used;
  r.used += n;
  ++r.allocs;
  return p;
}

char* regionCStr(const char* p, size_t n) {
  char* out = static_cast<char*>(regionAlloc(n + 1));
  // With a length of 0 the copy is skipped, so p may then be null.
  if (n) std::memcpy(out, p, n);
  out[n] = '\0';
  return out;
}

char* regionCStr2(const char* a, size_t na, const char* b, size_t nb) {
  char* out = static_cast<char*>(regionAlloc(na + nb + 1));
  if (na) std::memcpy(out, a, na);
  if (nb) std::memcpy(out + na, b, nb);
  out[na + nb] = '\0';
  return out;
}

namespace {

// Skipped chunk tails count as used: with a first chunk of 65536 bytes and the position at (1,
// 104), the result is 65640.
int64_t liveBytesOf(const RegionState& r) noexcept {
  int64_t total = 0;
  for (int64_t i = 0; i < r.chunk && i < int64_t(r.chunks.size()); ++i)
    total += r.chunks[size_t(i)].size;
  return total + r.used;
}

std::string statsLineOf(const RegionState& r) {
  std::string s = "ombrix-region: enters=" + std::to_string(r.enters);
  s += " leaves=" + std::to_string(r.leaves);
  s += " depth=" + std::to_string(r.marks.size());
  s += " live-bytes=" + std::to_string(liveBytesOf(r));
  s += " live-slots=" + std::to_string(r.vals.size());
  s += " allocs=" + std::to_string(r.allocs);
  s += " slot-allocs=" + std::to_string(r.slotAllocs);
  s += " chunks=" + std::to_string(r.chunks.size());
  return s;
}

}  // namespace

int64_t regionLiveBytes() noexcept { return liveBytesOf(region()); }

std::string regionStatsLine() { return statsLineOf(region()); }

// Writes at once, and for the calling thread's own state, whereas statsHook reports the thread
// that armed it.
void regionStatsAtExit() noexcept {
  try {
    std::string line = regionStatsLine() + "\n";
    const char* p = line.data();
    size_t n = line.size();
    while (n > 0) {
      ssize_t w = ::write(2, p, n);
      if (w <= 0) break;
      p += w;
      n -= size_t(w);
    }
  } catch (...) {
    // The report is best effort at exit.
  }
}

int64_t regionChunkCount() noexcept { return int64_t(region().chunks.size()); }
int64_t regionChunkSize(int64_t index) noexcept {
  RegionState& r = region();
  return index >= 0 && index < int64_t(r.chunks.size()) ? r.chunks[size_t(index)].size : 0;
}
int64_t regionLeaves() noexcept { return region().leaves; }

}  // namespace ombrix
