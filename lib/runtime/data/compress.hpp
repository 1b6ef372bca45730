// Decompression built-ins on values: zstd, xz or bzip2 data in a bytes or
// string value becomes Ok(bytes), or Err(CompressError) with a message and a
// code; bad data never raises.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue rtZstdDecompress(const AwkValue& data);
AwkValue rtXzDecompress(const AwkValue& data);
AwkValue rtBzip2Decompress(const AwkValue& data);

}  // namespace ombrix
