// What the sandbox and coupler clients share about their peer's objects:
// opening a shared-memory object and named semaphores that the peer made,
// checking that this user made them, and waiting on a semaphore with a
// deadline instead of for ever.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix {

// Maps the peer's object read-write; null when it is absent, of another
// owner, writable by other users, or smaller than `size`.
void* shmPeerMap(const std::string& name, size_t size, bool& mapFailed);
// Opens an existing semaphore of this user, else SEM_FAILED.
sem_t* shmPeerSemaphore(const std::string& name);
// Waits until the semaphore is posted (true) or the deadline passes or the
// process `peer` (when > 0) has ended (false). A negative timeout waits as
// long as the peer lives.
bool shmPeerWait(sem_t* s, int64_t timeoutMs, pid_t peer);
// True when the process `peer` (> 0) has ended; it is reaped when ours.
bool shmPeerGone(pid_t peer);
// The value of DORRIK_<name>, else OMBRIX_<name>; an empty value counts as
// unset.
std::string shmPeerSetting(const char* name);

}  // namespace ombrix
