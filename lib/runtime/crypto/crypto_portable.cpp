// Random bytes, file digests and the clock for the cryptography module.
#include "runtime/crypto/crypto_portable.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "runtime/crypto/sha256.hpp"

extern "C" {

int ombrix_crypto_random_bytes(void* buf, size_t n) {
  if (n) arc4random_buf(buf, n);
  return 0;
}

int ombrix_crypto_sha256_file(const char* path, uint8_t out[32]) {
  if (!path || !*path) return -1;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A directory opens read-only here but has no contents to digest.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  constexpr size_t kChunk = 65536;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kChunk]);
  if (!buf) {
    close(fd);
    return -2;
  }
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  int rc = 0;
  for (;;) {
    ssize_t got = read(fd, buf.get(), kChunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      rc = -2;
      break;
    }
    ombrix_sha256_update(&ctx, buf.get(), size_t(got));
  }
  close(fd);
  if (rc == 0) ombrix_sha256_final(&ctx, out);
  return rc;
}

int64_t ombrix_time_now(void) { return int64_t(time(nullptr)); }
}
