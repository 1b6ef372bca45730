// A coupler server for the tests: creates the four-slot region and its
// twelve semaphores under the base name it is given and answers by function
// name, so the coupler client is tested against a real peer process.
// "add" sums its arguments, "outs" returns a result and two by-reference
// texts, "silent" never answers, "huge" sends a reply longer than the
// area, "nothing" an empty reply; any other name fails with "no such symbol".
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string gBase;

std::string semName(const char* role, int i) { return gBase + role + std::to_string(i); }

void cleanup(int) {
  shm_unlink((gBase + "_shm").c_str());
  for (int i = 0; i < 4; ++i)
    for (const char* r : {"_lock", "_req", "_resp"}) sem_unlink(semName(r, i).c_str());
  _exit(0);
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t sep = s.find('\x1f', start);
    out.push_back(s.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) return out;
    start = sep + 1;
  }
}

std::string answer(const std::string& request) {
  std::vector<std::string> f = split(request);
  if (f[0] == "add") {
    double sum = 0;
    for (size_t i = 1; i < f.size(); ++i) sum += std::strtod(f[i].c_str(), nullptr);
    std::string t = std::to_string(sum);
    return "R\x1f" + t;
  }
  if (f[0] == "outs")
    return "R\x1f"
           "7\x1f"
           "obj#1\x1f"
           "obj#2";
  if (f[0] == "text") return "R\x1f" + (f.size() > 1 ? f[1] : "");
  if (f[0] == "huge") return "R\x1f" + std::string(5000, 'z');
  if (f[0] == "nothing") return "";
  return "E\x1fno such symbol";
}

void serve(unsigned char* slot, sem_t* req, sem_t* resp) {
  for (;;) {
    if (sem_wait(req) != 0) continue;
    int32_t len = 0;
    std::memcpy(&len, slot, 4);
    std::string request(reinterpret_cast<char*>(slot + 4), size_t(len));
    if (request.rfind("silent", 0) == 0) continue;
    std::string reply = answer(request);
    int32_t rlen = int32_t(reply.size());
    std::memcpy(slot + 4104, reply.data(), reply.size() < 4096 ? reply.size() : 4096);
    std::memcpy(slot + 4100, &rlen, 4);
    sem_post(resp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gBase = std::string("/") + argv[1];
  signal(SIGTERM, cleanup);
  signal(SIGINT, cleanup);
  alarm(120);  // a test that forgets its server does not keep it for ever
  signal(SIGALRM, cleanup);
  int fd = shm_open((gBase + "_shm").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 || ftruncate(fd, 32800) != 0) return 3;
  auto* mem =
      static_cast<unsigned char*>(mmap(nullptr, 32800, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  if (mem == MAP_FAILED) return 4;
  std::vector<std::thread> slots;
  for (int i = 0; i < 4; ++i) {
    sem_t* lock = sem_open(semName("_lock", i).c_str(), O_CREAT | O_EXCL, 0600, 1);
    sem_t* req = sem_open(semName("_req", i).c_str(), O_CREAT | O_EXCL, 0600, 0);
    sem_t* resp = sem_open(semName("_resp", i).c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (lock == SEM_FAILED || req == SEM_FAILED || resp == SEM_FAILED) return 5;
    slots.emplace_back(serve, mem + size_t(i) * 8200, req, resp);
  }
  // Ready: the test waits for this line before it calls.
  write(1, "ready\n", 6);
  for (std::thread& t : slots) t.join();
}
