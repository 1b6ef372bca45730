// The per-thread state record and its string arena. The record is made on
// a thread's first ABI call and freed when the thread ends.
#include "runtime/abi/core/abi_state.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ombrix {

thread_local constinit AbiState* tAbiState __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local constinit bool tAbiResetDue __attribute__((tls_model("initial-exec"))) = true;

namespace {
// Owns the record; only abiCreateState touches it, so the hot accessor
// reads a plain pointer.
thread_local std::unique_ptr<AbiState> tOwnedState;
}  // namespace

void abiKeepStateAtExit() noexcept {
  // Still reachable through tAbiState; the process ends without freeing it.
  (void)tOwnedState.release();
}

AbiState* abiCreateState() {
  tOwnedState = std::make_unique<AbiState>();
  tAbiState = tOwnedState.get();
  return tAbiState;
}

AbiState::AbiState()
    : gOmbrixFS(" "),
      gOmbrixOFS(" "),
      gOmbrixORS("\n"),
      gOmbrixRS("\n"),
      gOmbrixSUBSEP("\x1c"),
      gOmbrixCONVFMT("%.6g"),
      gOmbrixOFMT("%.6g") {
  ombrixVals.push_back(abiEmptyValue());
  ombrixRetVal = abiEmptyValue();
}

AbiState::~AbiState() = default;

AbiArena::~AbiArena() {
  for (Chunk& c : chunks_) std::free(c.p);
}

char* AbiArena::reserve(size_t n) {
  tAbiResetDue = true;
  size_t need = n + 1;
  if (need > kChunk) {
    // A text longer than a chunk gets one of its own, right after the
    // current chunk: the unused chunks beyond stay next in line, instead of
    // being stepped over and a new one made for the next short text.
    char* p = static_cast<char*>(std::malloc(need));
    if (!p) throw std::bad_alloc();
    size_t at = chunks_.empty() ? 0 : cur_ + 1;
    try {
      chunks_.insert(chunks_.begin() + long(at), Chunk{p, need});
    } catch (...) {
      std::free(p);
      throw;
    }
    cur_ = at;
    used_ = 0;
    return p;
  }
  while (cur_ < chunks_.size()) {
    if (chunks_[cur_].cap - used_ >= need) return chunks_[cur_].p + used_;
    // A chunk too small for this text is skipped: later chunks may hold it.
    ++cur_;
    used_ = 0;
  }
  char* p = static_cast<char*>(std::malloc(kChunk));
  if (!p) throw std::bad_alloc();
  chunks_.push_back({p, kChunk});
  cur_ = chunks_.size() - 1;
  used_ = 0;
  return p;
}

const char* AbiArena::commit(size_t n) {
  char* p = chunks_[cur_].p + used_;
  p[n] = '\0';
  used_ += n + 1;
  return p;
}

const char* AbiArena::put(const char* p, size_t n) {
  char* dst = reserve(n);
  if (n) std::memcpy(dst, p, n);
  return commit(n);
}

void AbiArena::dropHugeTail() noexcept {
  // Ordinary chunks stay for reuse; every huge one past the current chunk
  // goes, wherever it lies: one left between ordinary chunks would stay for
  // the thread's life, and a loop whose text grows makes a new one each turn.
  size_t keep = cur_ + 1;
  for (size_t i = cur_ + 1; i < chunks_.size(); ++i) {
    if (chunks_[i].cap > kChunk)
      std::free(chunks_[i].p);
    else
      chunks_[keep++] = chunks_[i];
  }
  chunks_.resize(keep);
}

void AbiTextBuf::grow(size_t more) {
  size_t cap = cap_ < 64 ? 64 : cap_;
  while (cap - len_ < more) {
    if (cap > SIZE_MAX / 2) throw std::bad_alloc();
    cap *= 2;
  }
  char* p = static_cast<char*>(std::realloc(p_, cap));
  if (!p) throw std::bad_alloc();
  p_ = p;
  cap_ = cap;
}

size_t AbiArena::heldBytes() const noexcept {
  size_t n = 0;
  for (const Chunk& c : chunks_) n += c.cap;
  return n;
}

size_t AbiArena::liveBytes() const noexcept {
  size_t n = used_;
  for (size_t i = 0; i < cur_ && i < chunks_.size(); i++) n += chunks_[i].cap;
  return n;
}

}  // namespace ombrix
