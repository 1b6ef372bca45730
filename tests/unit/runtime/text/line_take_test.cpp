// The record loop's direct line take and the masked line search agree with
// the general step (takeBufferedLine, then installLine) on every line of
// random inputs: the record's text, its fields under each scan hint and FS,
// the reader's position, and the blank mask the hinted split reads.
#include "runtime/text/line_take.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// A file of the given text, opened for reading, removed at the end.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    char tmpl[] = "/tmp/ombrix-line-take-XXXXXX";
    int fd = ::mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    path_ = tmpl;
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
  }
  ~TextFile() { ::unlink(path_.c_str()); }
  InputReader* open() {
    readers_.emplace_back(new InputReader(::open(path_.c_str(), O_RDONLY), path_, true));
    return readers_.back().get();
  }

 private:
  std::string path_;
  std::vector<std::unique_ptr<InputReader>> readers_;
};

std::vector<std::string> fieldsOf(RecordFields& rf) {
  std::vector<std::string> out;
  for (int64_t i = 1, nf = getNF(rf); i <= nf; ++i) {
    AwkValue* v = getField(rf, i);
    out.emplace_back(v ? toStr(*v).view() : "<none>");
  }
  return out;
}

// Random lines: blanks, carriage returns, control and high bytes, lengths
// on both sides of 16-byte blocks and of the 64-byte mask, some long.
std::string randomLines(unsigned seed, size_t count) {
  const char alphabet[] = "ab1 \t\r\x01\x7f\xff  xyz9,";
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::string text;
  for (size_t r = 0; r < count; ++r) {
    size_t len = next() % 8 == 0 ? next() % 400 : next() % 90;
    for (size_t k = 0; k < len; ++k) text += alphabet[next() % (sizeof alphabet - 1)];
    if (next() % 5 == 0) text += '\r';
    text += '\n';
  }
  return text;
}

// The next line of r under the general step; false at the end of input.
bool generalStep(InputReader& r, RecordFields& rf, Str& spare, const Str& fs) {
  const char* p;
  size_t n;
  while (!takeBufferedLine(r, p, n))
    if (!r.fill()) return false;
  installLine(rf, spare, p, n, fs, false, size_t(r.data() + r.end - p));
  return true;
}

TEST(LineTake, DirectTakeAgreesWithTheGeneralStep) {
  TextFile file(randomLines(5, 30000));
  for (int hint : {0, 1, 2, 3, 8}) {
    for (const char* fsText : {" ", ",", "\t"}) {
      SCOPED_TRACE(std::to_string(hint) + " FS '" + fsText + "'");
      const Str fs(fsText);
      InputReader& ra = *file.open();
      InputReader& rb = *file.open();
      RecordFields a, b;
      setFieldScanHint(a, hint);
      setFieldScanHint(b, hint);
      Str spareA, spareB, kept;
      size_t direct = 0, shortLines = 0;
      // A one-byte FS with hinted fields takes its lines directly further.
      const size_t reach =
          hint > 1 && fs.size() == 1 && fs[0] != ' ' ? kByteFsLineBytes : kLineBlockBytes;
      for (size_t line = 0;; ++line) {
        // Now and then the program keeps the record, which the direct
        // take must leave to the general step.
        if (line % 97 == 0) kept = b.record;
        if (line % 97 == 1) kept = Str();
        bool took = takeLineDirect(rb, b, fs, false);
        direct += took;
        bool more = generalStep(ra, a, spareA, fs);
        if (!took && more) {
          ASSERT_TRUE(generalStep(rb, b, spareB, fs));
        }
        if (!more) {
          ASSERT_FALSE(took);
          ASSERT_FALSE(generalStep(rb, b, spareB, fs));
          break;
        }
        ASSERT_EQ(a.record.view(), b.record.view()) << line;
        shortLines += a.record.size() + 2 < reach;
        ASSERT_EQ(ra.pos, rb.pos) << line;
        // The fields a hinted read finds first, then the whole split.
        for (int64_t i : {int64_t(1), int64_t(2), int64_t(hint > 0 ? hint : 1)}) {
          std::string_view x = "unset", y = "unset";
          ASSERT_EQ(fieldSpan(a, i, x), fieldSpan(b, i, y)) << line << " $" << i;
          ASSERT_EQ(x, y) << line << " $" << i;
        }
        ASSERT_EQ(fieldsOf(a), fieldsOf(b)) << line;
      }
      // Most lines within the block search's reach are taken directly
      // once the record's storage has room.
      EXPECT_GT(direct, shortLines * 9 / 10);
    }
  }
}

TEST(LineTake, MaskedSearchGivesTheLineAndItsBlankMask) {
  TextFile file(randomLines(11, 20000));
  InputReader& ra = *file.open();
  InputReader& rb = *file.open();
  for (size_t line = 0;; ++line) {
    const char *pa = nullptr, *pb = nullptr;
    size_t na = 0, nb = 0;
    uint64_t blank = 0;
    bool gotA = false, gotB = false;
    for (;;) {
      const size_t readable = rb.end - rb.pos;
      gotB = takeBufferedLineMasked(rb, pb, nb, blank);
      if (gotB) {
        ASSERT_EQ(blank, hintBlankMask(pb, nb, readable)) << line;
        break;
      }
      if (!rb.fill()) break;
    }
    while (!(gotA = takeBufferedLine(ra, pa, na)))
      if (!ra.fill()) break;
    ASSERT_EQ(gotA, gotB) << line;
    if (!gotA) break;
    ASSERT_EQ(std::string_view(pa, na), std::string_view(pb, nb)) << line;
    ASSERT_EQ(ra.pos, rb.pos) << line;
  }
}

}  // namespace
}  // namespace ombrix
