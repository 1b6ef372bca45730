// Decompression of data made by the real xz, zstd and bzip2 programs at test
// time: the original bytes come back, concatenated frames and streams join,
// and empty, truncated or foreign data gives Err without a crash.
#include "runtime/data/compress.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/data/codec_c.hpp"
#include "runtime/system/tempfiles.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {
namespace {

using Decoder = AwkValue (*)(const AwkValue&);

struct Tool {
  const char* name;
  const char* command;  // compresses standard input to standard output
  Decoder decode;
};

const Tool kTools[] = {
    {"xz", "xz -c", rtXzDecompress},
    {"zstd", "zstd -q -c", rtZstdDecompress},
    {"bzip2", "bzip2 -c", rtBzip2Decompress},
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CompressTest : ::testing::Test {
  std::string root;
  void SetUp() override {
    initCollectionsModule();
    initStructModule();
    initBytesModule();
    char tmpl[] = "/tmp/ombrix-codec-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { ombrix_tempfile_remove(root.c_str()); }

  // The bytes `tool` makes of `payload`.
  std::string compress(const Tool& tool, const std::string& payload) {
    std::string in = root + "/in", out = root + "/out";
    std::ofstream(in, std::ios::binary) << payload;
    std::string cmd = std::string(tool.command) + " <'" + in + "' >'" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return readFile(out);
  }
};

std::string variant(const AwkValue& v) { return std::string(structTypeName(v).view()); }
std::string okText(const AwkValue& r) {
  return std::string(requireBytesView(structGetField(r, "value")).view());
}
std::string errField(const AwkValue& r, const char* f) {
  return std::string(toStr(structGetField(structGetField(r, "error"), f)).view());
}

TEST_F(CompressTest, RealToolOutputDecodesToTheOriginal) {
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += "line " + std::to_string(i) + "\n";
  payload += std::string(1, '\0') + "\xff tail";
  for (const Tool& t : kTools) {
    std::string packed = compress(t, payload);
    AwkValue fromBytes = t.decode(newBytesValue(std::string_view(packed)));
    ASSERT_EQ(variant(fromBytes), "Ok") << t.name;
    EXPECT_EQ(okText(fromBytes), payload) << t.name;
    AwkValue fromString = t.decode(newAwkValue(std::string_view(packed)));
    ASSERT_EQ(variant(fromString), "Ok") << t.name;
    EXPECT_EQ(okText(fromString), payload) << t.name;
  }
}

TEST_F(CompressTest, ConcatenatedFramesJoin) {
  for (const Tool& t : kTools) {
    if (std::string(t.name) == "bzip2") continue;  // one stream per call
    std::string two = compress(t, "first\n") + compress(t, "second\n");
    AwkValue r = t.decode(newBytesValue(std::string_view(two)));
    ASSERT_EQ(variant(r), "Ok") << t.name;
    EXPECT_EQ(okText(r), "first\nsecond\n") << t.name;
  }
}

TEST_F(CompressTest, EmptyTruncatedAndForeignDataGiveErr) {
  for (const Tool& t : kTools) {
    AwkValue empty = t.decode(newAwkValue(""));
    ASSERT_EQ(variant(empty), "Err") << t.name;
    EXPECT_EQ(errField(empty, "message"), std::string(t.name) + " decompression failed");
    EXPECT_EQ(errField(empty, "code"), "ERR_MALFORMED");
    std::string packed = compress(t, std::string(5000, 'z') + "end");
    AwkValue cut = t.decode(newBytesValue(std::string_view(packed).substr(0, packed.size() - 1)));
    ASSERT_EQ(variant(cut), "Err") << t.name;
    EXPECT_EQ(errField(cut, "code"), "ERR_MALFORMED") << t.name;
    AwkValue half = t.decode(newBytesValue(std::string_view(packed).substr(0, packed.size() / 2)));
    EXPECT_EQ(variant(half), "Err") << t.name;
    AwkValue junk = t.decode(newAwkValue("definitely not compressed"));
    EXPECT_EQ(variant(junk), "Err") << t.name;
  }
}

TEST_F(CompressTest, AnEmptyPayloadDecodesToEmptyBytes) {
  for (const Tool& t : kTools) {
    AwkValue r = t.decode(newBytesValue(std::string_view(compress(t, ""))));
    ASSERT_EQ(variant(r), "Ok") << t.name;
    EXPECT_EQ(okText(r), "") << t.name;
  }
}

TEST(CodecLayerTest, FailureLeavesNothingAllocated) {
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  size_t len = 7;
  const unsigned char junk[] = {1, 2, 3};
  EXPECT_EQ(ombrix_zstd_decompress(junk, 3, &out, &len), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(ombrix_xz_decompress(nullptr, 0, &out, &len), -1);
  EXPECT_EQ(ombrix_bzip2_decompress(junk, 3, &out, &len), -1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace ombrix
