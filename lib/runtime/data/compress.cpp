// The value layer over the codec C layer: one body for the three codecs,
// and the Ok and Err(CompressError) results.
#include "runtime/data/compress.hpp"

#include <string>
#include <string_view>

#include "runtime/data/codec_c.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

using Codec = int (*)(const unsigned char*, size_t, unsigned char**, size_t*);

AwkValue makeOkCompress(const AwkValue& v) { return awkOk(v); }

AwkValue makeErrCompress(std::string_view code, const std::string& message) {
  static const Str kNames[] = {Str(std::string_view("message")), Str(std::string_view("code"))};
  AwkValue vals[] = {newAwkValue(std::string_view(message)), newAwkValue(code)};
  return awkErr(newStructValue("CompressError", kNames, 2, vals, 2));
}

// Strings and bytes take one path, as the input is first made a bytes value. A codec that fails,
// or that succeeds without keeping its pointer and length contract, becomes an Err.
AwkValue decodeWith(const AwkValue& data, Codec codec, std::string_view name) {
  AwkValue bytes = newBytesValue(data);
  // b is a view into bytes, which has to outlive the codec call.
  const DorrikinBytes& b = requireBytesView(bytes);
  const unsigned char* src = b.len ? b.begin() : nullptr;
  unsigned char* out = nullptr;
  size_t outLen = 0;
  int rc = codec(src, size_t(b.len), &out, &outLen);
  if (rc != 0) {
    ombrix_codec_free(out);
    return makeErrCompress("ERR_MALFORMED", std::string(name) + " decompression failed");
  }
  if (out == nullptr && outLen != 0)
    return makeErrCompress("ERR_MALFORMED",
                           std::string(name) + " decompression produced invalid state");
  // Only an empty input may come back without a buffer; it passes on as an empty result.
  if (out == nullptr && b.len != 0)
    return makeErrCompress("ERR_TRUNCATED",
                           std::string(name) + " input appears to be truncated or malformed");
  // Built before the free, since the view points into the codec's buffer.
  AwkValue result = newBytesValue(std::string_view(reinterpret_cast<const char*>(out), outLen));
  ombrix_codec_free(out);
  return makeOkCompress(result);
}

}  // namespace

// Frames that follow one another decode into one result; data that ends inside a frame is an Err.
AwkValue rtZstdDecompress(const AwkValue& data) {
  return decodeWith(data, ombrix_zstd_decompress, "zstd");
}
AwkValue rtXzDecompress(const AwkValue& data) {
  return decodeWith(data, ombrix_xz_decompress, "xz");
}
// An input of 4 GiB or more is an Err, because the library counts in 32 bits.
AwkValue rtBzip2Decompress(const AwkValue& data) {
  return decodeWith(data, ombrix_bzip2_decompress, "bzip2");
}

}  // namespace ombrix
