// The operating-system side of the cryptography module: random bytes, the
// SHA-256 of a file read in constant memory, and the wall clock.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Fills n bytes from the system's random source; never fails.
int ombrix_crypto_random_bytes(void* buf, size_t n);
// 0 with the digest in out; -1 for a null or empty path or a file that
// cannot be opened (a directory included); -2 when a read fails. out is
// written only on success.
int ombrix_crypto_sha256_file(const char* path, uint8_t out[32]);
// Whole seconds since the Unix epoch.
int64_t ombrix_time_now(void);
}
