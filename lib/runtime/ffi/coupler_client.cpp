// Attaches once to the server's region, then runs each call in the first
// free slot: request in, req posted, reply awaited with a deadline, slot
// released whatever happened.
#include "runtime/ffi/coupler_client.hpp"

#include <semaphore.h>
#include <unistd.h>

#include <cstring>

#include "runtime/ffi/shm_peer.hpp"

namespace ombrix {

namespace {

// The one attachment of the process, filled by cplEnsureInit and read by couplerCall. The base is
// kept because the semaphore names of each slot are built from it on every call.
struct CouplerState {
  unsigned char* mem = nullptr;
  bool attached = false;
  std::string base;
};

CouplerState gCoupler;

// Turns SEM_FAILED into null so that callers have a single value to test.
sem_t* openSlotSem(const std::string& name) {
  sem_t* s = shmPeerSemaphore(name);
  return s == SEM_FAILED ? nullptr : s;
}

}  // namespace

// These four builders fix the names shared with the server: for base "b", the region is "/b_shm"
// and slot 2 has "/b_lock2", "/b_req2" and "/b_resp2". Both sides have to agree on them.
std::string cplShmName(const std::string& base) { return "/" + base + "_shm"; }
std::string cplLockName(const std::string& base, int slot) {
  return "/" + base + "_lock" + std::to_string(slot);
}
std::string cplReqName(const std::string& base, int slot) {
  return "/" + base + "_req" + std::to_string(slot);
}
std::string cplRespName(const std::string& base, int slot) {
  return "/" + base + "_resp" + std::to_string(slot);
}

void cplEnsureInit() {
  if (gCoupler.attached) return;
  std::string base = shmPeerSetting("COUPLER_BASE");
  if (base.empty())
    throw AwkCouplerError(
        "OMBRIX_COUPLER_BASE is not set (required for a --ffi-mode=coupler binary to reach its "
        "coupler_server)");
  bool mapFailed = false;
  void* p = shmPeerMap(cplShmName(base), kCplShmSize, mapFailed);
  if (mapFailed) throw AwkCouplerError("coupler: mmap failed for '" + base + "'");
  // Null without mapFailed means the region could not be attached at all, which is reported apart
  // from a failed mapping.
  if (p == nullptr)
    throw AwkCouplerError("coupler: cannot attach to shared memory for '" + base +
                          "' (is coupler_server running?)");
  // The state is written only after every check has passed, so a call that throws leaves attached
  // false and the next one tries again.
  gCoupler.mem = static_cast<unsigned char*>(p);
  gCoupler.base = base;
  gCoupler.attached = true;
}

std::vector<std::string> couplerCall(const std::string& fn, const std::vector<std::string>& args,
                                     int64_t timeoutMs) {
  cplEnsureInit();
  std::string req = fn;
  for (const std::string& a : args) {
    // The separator has no escape, so an argument holding it would reach the server as two fields.
    if (a.find('\x1f') != std::string::npos)
      throw AwkCouplerError("coupler: " + fn + ": argument contains the 0x1F field separator");
    req += '\x1f';
    req += a;
  }
  // Exactly 4096 bytes still fit. "add" with "1" and "2" takes 3 + 2 + 2 = 7. The test comes
  // before a slot is taken, so throwing here has nothing to release.
  if (req.size() > kCplAreaSize)
    throw AwkCouplerError("coupler: " + fn + ": request is " + std::to_string(req.size()) +
                          " bytes, over the 4096-byte slot limit");

  // A slot whose semaphores cannot all be opened is never used.
  int slot = -1;
  sem_t *lock = nullptr, *reqSem = nullptr, *respSem = nullptr;
  while (slot < 0) {
    for (int i = 0; i < kCplSlots && slot < 0; ++i) {
      sem_t* l = openSlotSem(cplLockName(gCoupler.base, i));
      if (l == nullptr) continue;
      sem_t* rq = openSlotSem(cplReqName(gCoupler.base, i));
      sem_t* rs = openSlotSem(cplRespName(gCoupler.base, i));
      // trywait doesn't block, so a busy slot is passed over for the next one. Winning the lock
      // makes the whole slot ours until it is posted again.
      if (rq != nullptr && rs != nullptr && ::sem_trywait(l) == 0) {
        slot = i;
        lock = l;
        reqSem = rq;
        respSem = rs;
        break;
      }
      if (rq != nullptr) ::sem_close(rq);
      if (rs != nullptr) ::sem_close(rs);
      ::sem_close(l);
    }
    // All slots were busy or could not be opened; pause 1 ms before scanning again.
    if (slot < 0) ::usleep(1000);
  }

  // Slot 2, for instance, starts at byte 16400. Within a slot lie the request length at 0, its
  // text at 4, the reply length at 4100 and its text at 4104.
  unsigned char* s = gCoupler.mem + size_t(slot) * kCplSlotSize;
  // A reply that came after an earlier caller gave up must not answer us.
  while (::sem_trywait(respSem) == 0) {
  }
  int32_t len = int32_t(req.size());
  // Text and length must both be in place before reqSem is posted, since the post is what lets the
  // server read them.
  std::memcpy(s + 4, req.data(), req.size());
  std::memcpy(s, &len, 4);
  ::sem_post(reqSem);
  // The last argument is 0 because no process id of the server is kept here, so only the deadline
  // ends the wait.
  const bool answered = shmPeerWait(respSem, timeoutMs, 0);
  std::string reply;
  if (answered) {
    int32_t rlen = 0;
    std::memcpy(&rlen, s + 4100, 4);
    // The length comes from the other process, so it is capped at the area size. Zero or a
    // negative number leaves the reply empty, which ends below as a malformed response.
    if (rlen > 0) reply.assign(reinterpret_cast<char*>(s + 4104), std::min<size_t>(rlen, 4096));
  }
  ::sem_post(lock);
  ::sem_close(lock);
  ::sem_close(reqSem);
  ::sem_close(respSem);
  // Thrown only after the lock is posted and the semaphores are closed, so a timeout doesn't keep
  // the slot occupied.
  if (!answered)
    throw AwkCouplerError("coupler: " + fn + ": no response within " + std::to_string(timeoutMs) +
                          " ms");

  std::vector<std::string> fields;
  size_t start = 0;
  // Empty fields are kept: "R", 0x1F, "5", 0x1F gives "R", "5" and "". Even an empty reply yields
  // one empty field, so fields[0] exists.
  for (;;) {
    size_t sep = reply.find('\x1f', start);
    fields.push_back(
        reply.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  // A lone "R" is a success without results and returns an empty vector. Any other first field is
  // an error whose text is the second field.
  if (fields[0] == "R") return std::vector<std::string>(fields.begin() + 1, fields.end());
  throw AwkCouplerError("coupler: " + fn + ": " +
                        (fields.size() < 2 ? std::string("malformed response") : fields[1]));
}

}  // namespace ombrix
