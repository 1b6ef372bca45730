// Random bytes, file digests and the clock for the cryptography module.
#include "runtime/crypto/crypto_portable.hpp"

#include <errno.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "runtime/crypto/sha256.hpp"

namespace {

// A file's digest runs through libcrypto (the processor's SHA instructions),
// or through our own SHA-256 when libcrypto cannot start one.
class Sha256Stream {
 public:
  Sha256Stream() : evp_(EVP_MD_CTX_new()) {
    if (evp_ && EVP_DigestInit_ex(evp_, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(evp_);
      evp_ = nullptr;
      ERR_clear_error();
    }
    if (!evp_) ombrix_sha256_init(&own_);
  }
  ~Sha256Stream() { EVP_MD_CTX_free(evp_); }
  bool update(const void* p, size_t n) {
    if (!evp_) return ombrix_sha256_update(&own_, p, n) == 0;
    return EVP_DigestUpdate(evp_, p, n) == 1;
  }
  bool finish(uint8_t out[32]) {
    if (!evp_) return ombrix_sha256_final(&own_, out) == 0;
    unsigned int len = 0;
    return EVP_DigestFinal_ex(evp_, out, &len) == 1 && len == 32;
  }

 private:
  EVP_MD_CTX* evp_;
  ombrix_sha256_ctx own_;
};

}  // namespace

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
  Sha256Stream sha;
  int rc = 0;
  for (;;) {
    ssize_t got = read(fd, buf.get(), kChunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      rc = -2;
      break;
    }
    if (!sha.update(buf.get(), size_t(got))) {
      rc = -2;
      break;
    }
  }
  close(fd);
  uint8_t digest[32];
  if (rc == 0 && !sha.finish(digest)) rc = -2;
  if (rc == 0) memcpy(out, digest, 32);
  ERR_clear_error();
  return rc;
}

int64_t ombrix_time_now(void) { return int64_t(time(nullptr)); }
}
