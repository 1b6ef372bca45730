// Spawning starts the host with the handle as the base of its object names
// (a random part keeps them unguessable) and waits for the host to create
// them; a call holds the host's lock for one exchange. Every wait has a
// deadline and gives up early when the host process has ended.
#include "runtime/ffi/sandbox_client.hpp"

#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "runtime/ffi/shm_peer.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/value/value_number.hpp"

// posix_spawn is given this table, so the host inherits the environment of this process.
extern char** environ;

namespace ombrix {

namespace {

// One running host: its mapped region, the lock that admits one exchange at a time, the request
// and reply semaphores, and the process id that lets waits notice its end.
struct SandboxEntry {
  unsigned char* mem = nullptr;
  sem_t* lockSem = nullptr;
  sem_t* reqSem = nullptr;
  sem_t* respSem = nullptr;
  pid_t host = 0;
};

// Handle text to host. The table is not destroyed, so the exit hook can still walk it while static
// objects are being torn down.
std::unordered_map<std::string, SandboxEntry>& gSandboxes() {
  static auto* t = new std::unordered_map<std::string, SandboxEntry>();
  return *t;
}
int64_t gSandboxCounter = 0;
bool gExitHookSet = false;

// Runs through atexit, so it covers a normal exit but not a death by signal. The test for a
// positive id matters because kill with 0 would signal our own process group.
void stopHosts() {
  for (auto& [handle, e] : gSandboxes())
    if (e.host > 0) ::kill(e.host, SIGTERM);
}

// Eight random bytes become 16 hex digits, high half first: the byte 0xA7 gives "a7".
std::string randomPart() {
  unsigned char b[8];
  ::arc4random_buf(b, sizeof b);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

bool isFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The argv pointers borrow the characters of prog and args, which outlive the spawn call. The
// const_cast only meets its signature; the strings are not modified.
pid_t startHost(const std::string& prog, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(prog.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself and doesn't promise to set errno.
  if (rc != 0) throw OsError(prog + ": " + std::strerror(rc));
  return pid;
}

// Shared by the waits for the lock and for the reply. It checks again whether the host is gone,
// since a failed wait doesn't say which of the two reasons ended it.
[[noreturn]] void failNoAnswer(const SandboxEntry& e, int64_t timeoutMs) {
  if (shmPeerGone(e.host)) throw SandboxError("sandbox: host ended without answering");
  throw SandboxError("sandbox: host did not answer within " + std::to_string(timeoutMs) + " ms");
}

// The function name, the separator and a JSON array of the arguments: "add" with 1 and 2 becomes
// "add", 0x1F, "[1,2]". Without arguments the array is "[]".
std::string requestText(const std::string& fn, const std::vector<AwkValue>& args) {
  std::string req = fn;
  req += '\x1f';
  req += '[';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) req += ',';
    req += toStr(awkJsonStringify(args[i])).view();
  }
  req += ']';
  return req;
}

}  // namespace

// The setting wins and is returned unchecked, so a wrong path shows up only when the host is
// started. Otherwise a regular file next to the running executable is taken.
std::string sbHostBinary() {
  std::string env = shmPeerSetting("SANDBOX_HOST");
  if (!env.empty()) return env;
  std::string exe = executablePath();
  size_t slash = exe.rfind('/');
  if (slash != std::string::npos) {
    std::string beside = exe.substr(0, slash + 1) + "sandbox_host";
    if (isFile(beside)) return beside;
  }
  throw SandboxError(
      "sandbox_host not found (set OMBRIX_SANDBOX_HOST or place it beside the binary)");
}

AwkValue dkSandboxSpawn(const std::string& name, const std::string& spec) {
  // The permission is required before anything else, so a refusal leaves no process and no exit
  // hook behind.
  capabilityRequire(capProc, "proc");
  const std::string prog = sbHostBinary();
  // Registered once for all hosts, since the hook walks the table as it stands at exit.
  if (!gExitHookSet) {
    gExitHookSet = true;
    std::atexit(stopHosts);
  }
  // Splits spec at semicolons; there is at least one part, so parts[0] exists. The first becomes
  // the host's third argument, "0" when empty, and later empty parts are dropped: "5;a;;b" passes
  // "5", "a", "b".
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t semi = spec.find(';', start);
    parts.push_back(
        spec.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  // The process id separates running processes, and the counter separates the spawns within this
  // one.
  const std::string handle = "ombrix_sb_" + std::to_string(::getpid()) + "_" + randomPart() + "_" +
                             std::to_string(++gSandboxCounter);
  std::vector<std::string> args = {name, handle, parts[0].empty() ? "0" : parts[0]};
  for (size_t i = 1; i < parts.size(); ++i)
    if (!parts[i].empty()) args.push_back(parts[i]);
  SandboxEntry e;
  e.host = startHost(prog, args);

  const std::string base = "/" + handle;
  void* mem = nullptr;
  // Up to 500 tries 10 ms apart, about 5 seconds in all. Null without mapFailed means the host
  // hasn't created the region yet; a failed mapping is not retried.
  for (int i = 0; i < 500 && mem == nullptr; ++i) {
    bool mapFailed = false;
    mem = shmPeerMap(base + "_shm", kSbShmSize, mapFailed);
    if (mapFailed) throw SandboxError("sandbox: mmap failed for '" + handle + "'");
    if (mem == nullptr) ::usleep(10000);
  }
  if (mem == nullptr)
    throw SandboxError("sandbox_host did not start (no shm for '" + handle + "')");
  e.mem = static_cast<unsigned char*>(mem);
  for (int i = 0; i < 500; ++i) {
    if (e.lockSem == nullptr) e.lockSem = shmPeerSemaphore(base + "_lock");
    if (e.reqSem == nullptr) e.reqSem = shmPeerSemaphore(base + "_req");
    if (e.respSem == nullptr) e.respSem = shmPeerSemaphore(base + "_resp");
    // SEM_FAILED is turned back into null so that the next round retries just the semaphores still
    // missing and keeps those already open.
    for (sem_t** s : {&e.lockSem, &e.reqSem, &e.respSem})
      if (*s == SEM_FAILED) *s = nullptr;
    if (e.lockSem != nullptr && e.reqSem != nullptr && e.respSem != nullptr) {
      // The entry is stored only once the region and all three semaphores are there, so
      // dkSandboxCall can use them without checking.
      gSandboxes().emplace(handle, e);
      return newAwkValue(std::string_view(handle));
    }
    ::usleep(10000);
  }
  // No handle that would later wait on a missing semaphore.
  throw SandboxError("sandbox_host did not start (no semaphores for '" + handle + "')");
}

AwkValue dkSandboxCall(const AwkValue& handle, const AwkValue& fn,
                       const std::vector<AwkValue>& args, int64_t timeoutMs) {
  const std::string h(toStr(handle).view());
  auto it = gSandboxes().find(h);
  if (it == gSandboxes().end()) throw SandboxError("sandbox: unknown handle '" + h + "'");
  // References into an unordered_map survive later insertions, so e stays valid even if the table
  // grows.
  SandboxEntry& e = it->second;
  // Built and measured before the lock is taken, so an exception while converting the arguments,
  // or an oversized request, leaves nothing to release.
  const std::string req = requestText(std::string(toStr(fn).view()), args);
  if (req.size() > kSbAreaSize)
    throw SandboxError("sandbox: request is " + std::to_string(req.size()) +
                       " bytes, over the 65536-byte limit");
  // Callers of the same host queue here. The timeout applies to this wait and again to the wait
  // for the reply, so a call can take up to about twice timeoutMs.
  if (!shmPeerWait(e.lockSem, timeoutMs, e.host)) failNoAnswer(e, timeoutMs);
  // A reply that arrived after an earlier caller gave up must not answer us.
  while (::sem_trywait(e.respSem) == 0) {
  }
  int32_t len = int32_t(req.size());
  // Length and text must be complete before reqSem is posted, as the post hands the region to the
  // host.
  std::memcpy(e.mem + 4, req.data(), req.size());
  std::memcpy(e.mem, &len, 4);
  ::sem_post(e.reqSem);
  const bool answered = shmPeerWait(e.respSem, timeoutMs, e.host);
  std::string reply;
  // Starts out of range, so only a length really read from the region can pass the check below.
  int32_t rlen = -1;
  if (answered) {
    // The reply area follows the request area: 4 + 65536 = 65540 holds the length and 65544 the
    // text. The length is checked before copying, so a bad one can't lead to a read past the area.
    std::memcpy(&rlen, e.mem + 65540, 4);
    if (rlen >= 0 && size_t(rlen) <= kSbAreaSize)
      reply.assign(reinterpret_cast<const char*>(e.mem + 65544), size_t(rlen));
  }
  ::sem_post(e.lockSem);
  // The failures are raised only now, after the lock has been posted, so that the next caller can
  // go ahead.
  if (!answered) failNoAnswer(e, timeoutMs);
  if (rlen < 0 || size_t(rlen) > kSbAreaSize) throw SandboxError("sandbox: malformed reply");
  size_t sep = reply.find('\x1f');
  if (sep == std::string::npos) throw SandboxError("sandbox: malformed reply");
  // The whole first field has to equal "R"; one that merely begins with it is treated as an error
  // reply.
  if (reply.compare(0, sep, "R") == 0) {
    // Parser exceptions are turned into SandboxError, so the caller sees one kind of error for a
    // bad reply.
    try {
      return awkJsonParseText(std::string_view(reply).substr(sep + 1));
    } catch (const std::exception& ex) {
      throw SandboxError(std::string("sandbox: malformed reply (") + ex.what() + ")");
    }
  }
  // Everything after the first separator is the host's error text, including any further
  // separators.
  throw SandboxError("sandbox: " + reply.substr(sep + 1));
}

}  // namespace ombrix
