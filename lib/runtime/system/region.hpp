// The region allocator: a per-thread bump allocator with nested marks. A
// `with arena` block and compiled code's short-lived C strings allocate here;
// leaving a region rewinds to where it began, so its memory goes back at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix {

// Pushes a mark (owner: the caller's frame depth, -1 for none); its index.
int64_t regionEnter(int64_t owner);
// Pops the mark and every mark above it; an index outside the stack does nothing.
void regionLeave(int64_t mark) noexcept;
// Pops every mark, back to the position of the bottom one.
void regionReset() noexcept;
// Whether the mark's owner is at the depth or deeper; false outside the stack.
bool regionMarkOwnedBy(int64_t mark, int64_t depth) noexcept;
// The allocation position, for a later regionResetTransient.
void regionPosition(int64_t& chunk, int64_t& used) noexcept;
// Moves the position back to (chunk, used), never before the innermost mark.
void regionResetTransient(int64_t chunk, int64_t used) noexcept;
// 8-byte-aligned, uninitialised memory valid until its region is left.
void* regionAlloc(size_t size);
// NUL-terminated copies in the region.
char* regionCStr(const char* p, size_t n);
char* regionCStr2(const char* a, size_t na, const char* b, size_t nb);

// The bytes in use: every chunk before the current one in full, plus the
// current chunk's used bytes.
int64_t regionLiveBytes() noexcept;
// "ombrix-region: enters=... chunks=..." for this thread.
std::string regionStatsLine();
// Writes the statistics line on standard error (failures ignored).
void regionStatsAtExit() noexcept;

// The marks this thread holds, kept beside the stack: compiled code asks at
// every statement, so the answer is one load.
extern thread_local constinit int64_t tRegionMarks __attribute__((tls_model("initial-exec")));
inline int64_t regionDepth() noexcept { return tRegionMarks; }

// Test views of this thread's state.
int64_t regionChunkCount() noexcept;
int64_t regionChunkSize(int64_t index) noexcept;
int64_t regionLeaves() noexcept;

}  // namespace ombrix
