// The decompression C layer: zstd (streaming), xz and bzip2 (one shot) into
// one growing malloc'd buffer of at most 1 GiB. Each function clears its out
// slots, returns 0 with the buffer handed over or -1 with nothing allocated.
#pragma once

#include <cstddef>

extern "C" {
int ombrix_zstd_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                           size_t* outLen);
int ombrix_xz_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                         size_t* outLen);
int ombrix_bzip2_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                            size_t* outLen);
void ombrix_codec_free(void* p);
}
