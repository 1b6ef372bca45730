// A sandbox host for the tests: creates the region and the three semaphores
// named from its handle argument and answers requests, so the sandbox
// client is tested against a real peer process. The first argument picks
// how it behaves: "echo" answers the first JSON argument back, "mute" never
// answers, "noshm" never creates anything, "exit" dies at the first request,
// "public" makes its region writable by every user.
// Function names "fail" and "garbled" give a failure and a malformed reply.
// It ends once its client is gone, so a test that dies before stopping it
// never leaves it holding the runner's output pipe open.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string gBase;
// The names the signal handler removes, made before it can run: a handler
// may not allocate.
std::string gNames[4];

void cleanup(int) {
  shm_unlink(gNames[0].c_str());
  for (int k = 1; k < 4; ++k) sem_unlink(gNames[k].c_str());
  _exit(0);
}

// "[a,b]" -> "a" for one argument (what the echo host sends back).
std::string firstArgument(const std::string& array) {
  if (array.size() < 2) return "null";
  return array.substr(1, array.size() - 2);
}

// Waits for a request, looking for the client every 100 ms meanwhile: the
// client hands the host no pipe of its own, so its end shows as the host
// being handed to another parent.
void awaitRequest(sem_t* req, pid_t client) {
  for (;;) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 100 * 1000 * 1000;
    if (until.tv_nsec >= 1000000000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
    if (sem_timedwait(req, &until) == 0) return;
    if (getppid() != client) cleanup(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const pid_t client = getppid();
  const std::string mode = argv[1];
  gBase = std::string("/") + argv[2];
  gNames[0] = gBase + "_shm";
  gNames[1] = gBase + "_lock";
  gNames[2] = gBase + "_req";
  gNames[3] = gBase + "_resp";
  if (mode == "noshm") {
    sleep(6);
    return 0;
  }
  signal(SIGTERM, cleanup);
  signal(SIGALRM, cleanup);
  int fd = shm_open((gBase + "_shm").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 || ftruncate(fd, 131080) != 0) return 3;
  if (mode == "public") {
    fchmod(fd, 0666);
    alarm(6);  // the client refuses it and leaves it running
  }
  auto* mem =
      static_cast<unsigned char*>(mmap(nullptr, 131080, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  sem_t* lock = sem_open((gBase + "_lock").c_str(), O_CREAT | O_EXCL, 0600, 1);
  sem_t* req = sem_open((gBase + "_req").c_str(), O_CREAT | O_EXCL, 0600, 0);
  sem_t* resp = sem_open((gBase + "_resp").c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (mem == MAP_FAILED || lock == SEM_FAILED || req == SEM_FAILED || resp == SEM_FAILED) return 4;
  for (;;) {
    awaitRequest(req, client);
    if (mode == "exit") cleanup(0);
    if (mode == "mute") continue;
    int32_t len = 0;
    std::memcpy(&len, mem, 4);
    std::string text(reinterpret_cast<char*>(mem + 4), size_t(len));
    size_t sep = text.find('\x1f');
    std::string fn = text.substr(0, sep),
                args = sep == std::string::npos ? "" : text.substr(sep + 1);
    std::string reply;
    if (fn == "fail")
      reply =
          "E\x1f"
          "boom";
    else if (fn == "garbled")
      reply = "no separator here";
    else if (fn == "count")
      reply = "R\x1f" + std::to_string(args.size());
    else
      reply = "R\x1f" + firstArgument(args);
    int32_t rlen = int32_t(reply.size());
    std::memcpy(mem + 65544, reply.data(), reply.size());
    std::memcpy(mem + 65540, &rlen, 4);
    sem_post(resp);
  }
}
