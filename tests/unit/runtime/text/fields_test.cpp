// Record fields: lazy installation, splitting by every kind of FS, NF
// changes and their limits, field assignment with the rebuilt record, and
// the storage reuse the main loop relies on.
#include "runtime/text/fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

using Fields = std::vector<std::string>;

Fields fieldsOf(RecordFields& rf) {
  Fields out;
  int64_t nf = getNF(rf);
  for (int64_t i = 1; i <= nf; ++i) {
    AwkValue* v = getField(rf, i);
    EXPECT_NE(v, nullptr);
    out.emplace_back(v ? toStr(*v).view() : "<none>");
  }
  return out;
}

Fields split(const std::string& record, const std::string& fs, bool para = false,
             bool strict = false) {
  RecordFields rf;
  splitRecord(rf, Str(record), fs, para, strict);
  return fieldsOf(rf);
}

struct SplitCase {
  const char* record;
  const char* fs;
  Fields expected;
};

TEST(RecordFields, SplitByEachKindOfFs) {
  const SplitCase cases[] = {
      {"  a  b\t\tc\n", " ", {"a", "b", "c"}},
      {"a\r", " ", {"a\r"}},
      {"a\vb\fc", " ", {"a\vb\fc"}},
      {"a\t\tb", "\t", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",", ",", {"", ""}},
      {"a.b", ".", {"a", "b"}},
      {"a|b", "|", {"a", "b"}},
      {"abc", "", {"a", "b", "c"}},
      {"a, b,c", ", *", {"a", "b", "c"}},
      {"xaaybz", "a+|b", {"x", "y", "z"}},
      {"", " ", {}},
      {"", ",", {}},
      {"", "", {}},
      {"", "[,]+", {}},
      {"   ", " ", {}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(split(c.record, c.fs), c.expected) << "FS '" << c.fs << "' on '" << c.record << "'";
}

// The obvious splitter, to check the block-wise scan against.
Fields referenceDefaultSplit(const std::string& s) {
  Fields out;
  std::string cur;
  bool in = false;
  for (char c : s) {
    bool sep = c == ' ' || c == '\t' || c == '\n';
    if (!sep) {
      cur.push_back(c);
      in = true;
    } else if (in) {
      out.push_back(cur);
      cur.clear();
      in = false;
    }
  }
  if (in) out.push_back(cur);
  return out;
}

TEST(RecordFields, DefaultSplitAcrossBlockEdges) {
  const char alphabet[] = {' ', '\t', '\n', '\r', 'a', 'b', '\xff', '\0'};
  uint32_t x = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string rec;
    size_t len = size_t(round % 300);
    for (size_t i = 0; i < len; ++i) {
      x = x * 1103515245u + 12345u;
      rec.push_back(alphabet[(x >> 16) % (round % 3 == 0 ? 3 : 8)]);
    }
    ASSERT_EQ(split(rec, " "), referenceDefaultSplit(rec)) << "round " << round;
  }
  // Fields that span whole blocks, and a separator run across an edge.
  std::string longField(200, 'z');
  EXPECT_EQ(split(longField + " " + longField, " "), (Fields{longField, longField}));
  std::string edge = std::string(63, 'a') + std::string(3, ' ') + "b";
  EXPECT_EQ(split(edge, " "), (Fields{std::string(63, 'a'), "b"}));
}

TEST(RecordFields, CachedValuesDoNotLeakIntoTheNextRecord) {
  RecordFields rf;
  splitRecord(rf, Str("first-record-long-field second"), " ", false, false);
  EXPECT_EQ(getField(rf, 1)->strVal.view(), "first-record-long-field");
  setField(rf, 3, newAwkValueNum(5));
  splitRecord(rf, Str("x"), " ", false, false);
  EXPECT_EQ(fieldsOf(rf), (Fields{"x"}));
  EXPECT_EQ(getField(rf, 2), nullptr);
  EXPECT_EQ(getField(rf, 3), nullptr);
  setNF(rf, 3);
  EXPECT_EQ(fieldsOf(rf), (Fields{"x", "", ""}));
}

// A new record invalidates the previous record's cached fields without
// clearing them one by one: stale values must never be served, also when
// the record counter wraps, and a box held by a field must be let go.
TEST(RecordFields, NewRecordsNeverServeStaleFields) {
  RecordFields rf;
  rf.gen = UINT32_MAX - 2;  // the wrap happens within the loop
  const std::vector<std::string> records = {"a b c", "d e", "f", "g h i j", "k l"};
  for (int round = 0; round < 3; ++round) {
    for (const std::string& r : records) {
      splitRecord(rf, Str(r), " ", false, false);
      std::vector<std::string> want;
      for (size_t p = 0, q; p < r.size(); p = q + 1) {
        q = r.find(' ', p);
        if (q == std::string::npos) q = r.size();
        want.push_back(r.substr(p, q - p));
      }
      ASSERT_EQ(fieldsOf(rf), want) << r;
      ASSERT_EQ(getField(rf, int64_t(want.size()) + 1), nullptr);
    }
  }
  EXPECT_LT(rf.gen, 100u);

  Ref<AwkArray> box = newAwkArray();
  splitRecord(rf, Str("one two"), " ", false, false);
  AwkValue held;
  held.extRef = box.get();
  held.extRef->retain();
  held.extKind = vekCollection;
  held.flags = flagClassified;
  setField(rf, 2, std::move(held));
  EXPECT_EQ(box->refCount.load(), 2);
  splitRecord(rf, Str("three four"), " ", false, false);
  EXPECT_EQ(box->refCount.load(), 1);
  EXPECT_EQ(fieldsOf(rf), (Fields{"three", "four"}));
}

TEST(RecordFields, ParagraphModeNewlines) {
  const std::string rec = "a,b\nc";
  EXPECT_EQ(split(rec, ",", true), (Fields{"a", "b", "c"}));
  EXPECT_EQ(split(rec, ", *", true, true), (Fields{"a", "b", "c"}));
  EXPECT_EQ(split(rec, ", *", true, false), (Fields{"a", "b\nc"}));
  EXPECT_EQ(split(rec, "", true), (Fields{"a", ",", "b", "\n", "c"}));
  EXPECT_EQ(split("a b\nc", " ", true), (Fields{"a", "b", "c"}));
}

TEST(RecordFields, InstallingDoesNotSplit) {
  RecordFields rf;
  splitRecord(rf, Str("a b c"), " ", false, false);
  EXPECT_TRUE(rf.lazySplit);
  EXPECT_TRUE(rf.bounds.empty());
  EXPECT_EQ(rf.nf, 0);
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "a b c");
  EXPECT_TRUE(rf.lazySplit);  // $0 alone never splits
  EXPECT_EQ(getNF(rf), 3);
  EXPECT_FALSE(rf.lazySplit);
  EXPECT_TRUE(rf.cache.empty());  // values are made only when read
  AwkValue* v = getField(rf, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->flags, 21);  // input text, strnum decided later
  EXPECT_EQ(v->strVal.view(), "b");
  EXPECT_EQ(getField(rf, 0), nullptr);
  EXPECT_EQ(getField(rf, 4), nullptr);
  EXPECT_EQ(getField(rf, -1), nullptr);
}

TEST(RecordFields, NfChanges) {
  RecordFields rf;
  splitRecord(rf, Str("a b c d e"), " ", false, false);
  setNF(rf, 3);
  EXPECT_EQ(fieldsOf(rf), (Fields{"a", "b", "c"}));
  EXPECT_EQ(getField(rf, 4), nullptr);
  setNF(rf, 5);
  EXPECT_EQ(fieldsOf(rf), (Fields{"a", "b", "c", "", ""}));  // cut fields stay cut
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "a b c  ");
  setNF(rf, -2);
  EXPECT_EQ(getNF(rf), 0);
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "");
}

TEST(RecordFields, NfLimit) {
  RecordFields rf;
  splitRecord(rf, Str("a"), " ", false, false);
  setNF(rf, kMaxFieldNumber);
  EXPECT_EQ(getNF(rf), 10000000);
  try {
    setNF(rf, 10000001);
    ADD_FAILURE() << "no error";
  } catch (const AwkFieldError& e) {
    EXPECT_STREQ(e.what(), "trying to access out of range field 10000001");
  }
  EXPECT_EQ(getNF(rf), 10000000);  // nothing changed
  EXPECT_THROW(setField(rf, 10000001, newAwkValue("x")), AwkFieldError);
  EXPECT_THROW(setField(rf, -1, newAwkValue("x")), AwkFieldError);
}

TEST(RecordFields, AssignmentRebuildsWithOfs) {
  RecordFields rf;
  splitRecord(rf, Str("a b c"), " ", false, false);
  setField(rf, 5, newAwkValue("x"));
  EXPECT_EQ(getNF(rf), 5);
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "a b c  x");
  setNF(rf, 2);
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "a b");

  splitRecord(rf, Str("a b c"), " ", false, false);
  setField(rf, 2, newAwkValueNum(3.14159265));
  setField(rf, 3, newAwkValueNum(7));
  EXPECT_EQ(getRecordText(rf, "-", "%.2f").view(), "a-3.14-7");
  // The assigned number keeps its value; the text follows the new record.
  EXPECT_EQ(getField(rf, 2)->numVal, 3.14159265);
  std::string_view span;
  EXPECT_TRUE(fieldSpan(rf, 1, span));
  EXPECT_EQ(span, "a");
  EXPECT_FALSE(fieldSpan(rf, 2, span));  // a number: read it with getField
  // A field with spaces does not re-split the record.
  setField(rf, 1, newAwkValue("p q"));
  EXPECT_EQ(getRecordText(rf, " ", "%.6g").view(), "p q 3.14159 7");
  EXPECT_EQ(getNF(rf), 3);
}

// fieldSpan's inline path and the out-of-line rest agree on every kind of
// field: split input text, an assigned string or number, the empty fields
// NF added, and numbers outside 1..NF.
TEST(RecordFields, FieldSpanOfEveryKindOfField) {
  RecordFields rf;
  splitRecord(rf, Str("a bb ccc"), " ", false, false);
  std::string_view span;
  ASSERT_TRUE(fieldSpan(rf, 2, span));  // the first read splits the record
  EXPECT_EQ(span, "bb");
  setField(rf, 3, newAwkValue("zz"));
  setField(rf, 1, newAwkValueNum(4));
  setNF(rf, 5);
  struct Case {
    int64_t i;
    bool ok;
    const char* text;
  };
  const Case cases[] = {{-1, false, ""}, {0, false, ""},  {1, false, ""},
                        {2, true, "bb"}, {3, true, "zz"}, {4, true, ""},
                        {5, true, ""},   {6, false, ""},  {kMaxFieldNumber + 1, false, ""}};
  for (const Case& c : cases) {
    span = "unchanged";
    EXPECT_EQ(fieldSpan(rf, c.i, span), c.ok) << c.i;
    if (c.ok) {
      EXPECT_EQ(span, c.text) << c.i;
    }
  }
  setNF(rf, 1);  // fewer fields than were split
  EXPECT_FALSE(fieldSpan(rf, 2, span));
  Str spare;
  installLine(rf, spare, "x y", 3, Str(" "), false);
  ASSERT_TRUE(fieldSpan(rf, 1, span));  // a new record: nothing assigned any more
  EXPECT_EQ(span, "x");
}

// A scan hint makes the first partial split go further at once; what any
// read then sees (the field, NF, a field past NF, the whole split) is what
// it sees without one, for records shorter and longer than the hint, with
// blanks at either end, a long first field and another FS.
TEST(RecordFields, ScanHintChangesNoField) {
  const char* records[] = {"",      "   ",     "a",        " a b ", "a\tb\nc d e f g h i j",
                           "x y z", "p\r q\r", "only  two"};
  const std::string longFirst = std::string(300, 'w') + " 1 2 3";
  for (int hint : {0, 2, 3, 8, 50, -4}) {
    for (const std::string fs : {" ", ","}) {
      std::vector<std::string> texts(std::begin(records), std::end(records));
      texts.push_back(longFirst);
      texts.push_back("a,b c,d");
      for (const std::string& t : texts) {
        for (int64_t first : {1, 2, 3, 9}) {
          RecordFields plain, hinted;
          setFieldScanHint(hinted, hint);
          Str spareA, spareB;
          installLine(plain, spareA, t.data(), t.size(), Str(fs), false);
          installLine(hinted, spareB, t.data(), t.size(), Str(fs), false);
          for (int64_t i : {first, int64_t(1), int64_t(4), int64_t(12)}) {
            std::string_view a = "unset", b = "unset";
            ASSERT_EQ(fieldSpan(plain, i, a), fieldSpan(hinted, i, b)) << t << " $" << i;
            ASSERT_EQ(a, b) << t << " hint " << hint << " $" << i;
          }
          ASSERT_EQ(getNF(plain), getNF(hinted)) << t;
          ASSERT_EQ(fieldsOf(plain), fieldsOf(hinted)) << t;
        }
      }
    }
  }
}

// Fields found by the partial scan are those of the whole split, on
// records of random blanks, control bytes, high bytes and lengths.
TEST(RecordFields, PartialSplitAgreesWithTheWholeSplit) {
  const char alphabet[] = "ab1 \t\n\r\x01\x1f\x7f\x80\xff  xyz";
  unsigned seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int r = 0; r < 20000; ++r) {
    std::string t;
    for (size_t k = next() % 40; k > 0; --k) t += alphabet[next() % (sizeof alphabet - 1)];
    RecordFields whole, part;
    Str spareA, spareB;
    installLine(whole, spareA, t.data(), t.size(), Str(" "), false);
    installLine(part, spareB, t.data(), t.size(), Str(" "), false);
    Fields all = fieldsOf(whole);
    for (int64_t i = 1; i <= 8; ++i) {
      std::string_view span = "unset";
      bool ok = fieldSpan(part, i, span);
      if (size_t(i) <= all.size()) {
        ASSERT_TRUE(ok) << i;
        ASSERT_EQ(span, all[size_t(i) - 1]) << i;
      }
    }
    ASSERT_EQ(fieldsOf(part), all);
  }
}

// A hinted record is scanned as it is installed, from a 64-byte mask of
// the reader's bytes: the fields it finds, and those a later read finds
// past them, are the whole split's, on records of every length around the
// mask's edge.
TEST(RecordFields, HintedScanAgreesWithTheWholeSplit) {
  const char alphabet[] = "ab1 \t\n\x01\x7f\xff   xyz";
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int r = 0; r < 20000; ++r) {
    std::string t;
    size_t len = next() % 100;
    for (size_t k = 0; k < len; ++k) t += alphabet[next() % (sizeof alphabet - 1)];
    // A field ending on the mask's edge, or running across it.
    if (r % 3 == 0 && t.size() > 64) t[63] = 'e', t[64] = r % 2 ? ' ' : 'f';
    RecordFields whole, hinted;
    setFieldScanHint(hinted, int64_t(2 + next() % 7));
    Str spareA, spareB;
    installLine(whole, spareA, t.data(), t.size(), Str(" "), false);
    installLine(hinted, spareB, t.data(), t.size(), Str(" "), false);
    Fields all = fieldsOf(whole);
    for (int64_t i : {int64_t(1 + next() % 10), int64_t(1), int64_t(9)}) {
      std::string_view span = "unset";
      bool ok = fieldSpan(hinted, i, span);
      ASSERT_EQ(ok, size_t(i) <= all.size()) << t << " $" << i;
      if (ok) {
        ASSERT_EQ(span, all[size_t(i) - 1]) << t << " $" << i;
      }
    }
    ASSERT_EQ(fieldsOf(hinted), all) << t;
  }
}

// Under a one-byte FS a record is scanned only as far as the fields read,
// at install under a scan hint and lazily after: whatever is read in
// whatever order (then NF, every field, a store past the fields found) is
// what the whole split gives, on records of every length around the 16-byte
// blocks, empty fields at both ends, the FS byte a NUL or a regex
// character, and a CR kept inside the record.
TEST(RecordFields, ByteFsPartialSplitAgreesWithTheWholeSplit) {
  unsigned seed = 31;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const char fsByte : {'\t', ',', '|', '.', '\0'}) {
    const std::string fs(1, fsByte);
    const std::string alphabet = std::string("ab1 \r\n\x80") + fsByte + fsByte + fsByte;
    for (int r = 0; r < 6000; ++r) {
      std::string t;
      size_t len = next() % (r % 10 == 0 ? 300 : 70);
      for (size_t k = 0; k < len; ++k) t += alphabet[next() % alphabet.size()];
      Fields all = split(t, fs);
      RecordFields part;
      setFieldScanHint(part, int64_t(next() % 9));
      Str spare;
      installLine(part, spare, t.data(), t.size(), Str(fs), false);
      for (int reads = int(next() % 4); reads >= 0; --reads) {
        int64_t i = 1 + int64_t(next() % 45);
        std::string_view span = "unset";
        bool ok = fieldSpan(part, i, span);
        ASSERT_EQ(ok, size_t(i) <= all.size()) << t << " $" << i;
        if (ok) {
          ASSERT_EQ(span, all[size_t(i) - 1]) << t << " $" << i;
        }
      }
      if (r % 2) {
        ASSERT_EQ(getNF(part), int64_t(all.size())) << t;
        ASSERT_EQ(fieldsOf(part), all) << t;
      } else {
        // A store beyond what the scan found splits the record whole first.
        const int64_t k = int64_t(all.size()) + 2;
        setField(part, k, newAwkValue(Str("z")));
        rebuildRecord(part, "-", "%.6g");
        std::string joined;
        for (size_t f = 0; f < all.size(); ++f) joined += all[f] + "-";
        ASSERT_EQ(part.record.view(), joined + "-z") << t;
      }
    }
  }
}

// Paragraph mode and a record that is empty keep the whole split's fields.
TEST(RecordFields, ByteFsPartialSplitEdges) {
  struct Case {
    const char* record;
    bool para;
    int64_t read;
    Fields expected;
  };
  const Case cases[] = {
      {"", false, 1, {}},
      {"a\tb\nc\td", true, 2, {"a", "b", "c", "d"}},
      {"a\tb\nc", false, 2, {"a", "b\nc"}},
      {"\t", false, 1, {"", ""}},
      {"a\t", false, 1, {"a", ""}},
      {"\t\ta", false, 3, {"", "", "a"}},
  };
  for (const Case& c : cases) {
    for (int64_t hint : {0, 2, 8}) {
      RecordFields rf;
      setFieldScanHint(rf, hint);
      splitRecord(rf, Str(c.record), "\t", c.para, false);
      std::string_view span = "unset";
      bool ok = fieldSpan(rf, c.read, span);
      ASSERT_EQ(ok, size_t(c.read) <= c.expected.size()) << c.record;
      if (ok) {
        ASSERT_EQ(span, c.expected[size_t(c.read) - 1]) << c.record;
      }
      ASSERT_EQ(fieldsOf(rf), c.expected) << c.record;
    }
  }
}

TEST(RecordFields, FsChangeAppliesFromTheNextRecord) {
  RecordFields rf;
  splitRecord(rf, Str("a,b c"), " ", false, false);
  // The program sets FS="," now; this record keeps the FS it was read with.
  EXPECT_EQ(fieldsOf(rf), (Fields{"a,b", "c"}));
  splitRecord(rf, Str("a,b c"), ",", false, false);
  EXPECT_EQ(fieldsOf(rf), (Fields{"a", "b c"}));
}

TEST(RecordFields, StorageIsReusedAcrossRecords) {
  RecordFields rf;
  const Str fs("[,;:]+ *|[|][|]xx");  // long enough to live on the heap
  Str buf(std::string(40, 'r'));
  splitRecordSwap(rf, buf, fs, false, false);
  const char* fsBytes = rf.pendFs.data();
  const char* firstRecord = rf.record.data();
  Str next(std::string(50, 's'));
  splitRecordSwap(rf, next, fs, false, false);
  EXPECT_EQ(rf.pendFs.data(), fsBytes);  // an unchanged FS is not copied
  EXPECT_EQ(next.data(), firstRecord);   // the previous record's storage comes back
  EXPECT_EQ(rf.record.view(), std::string(50, 's'));
  EXPECT_TRUE(rf.cache.empty());
}

// The main loop's install from a read buffer: in the record's own storage
// while nothing else holds it; a record the program keeps makes the record
// and the spare take turns, so neither allocates once both are warm.
TEST(RecordFields, InstallLineWritesInPlaceOrTakesTurnsWithTheSpare) {
  RecordFields rf;
  Str spare;
  const Str fs(" ");
  const std::string a(40, 'a'), b(30, 'b'), c(35, 'c'), d(20, 'd');
  installLine(rf, spare, a.data(), a.size(), fs, false);
  const char* own = rf.record.data();
  installLine(rf, spare, b.data(), b.size(), fs, false);
  EXPECT_EQ(rf.record.data(), own);  // unique and large enough: in place
  EXPECT_EQ(rf.record.view(), b);
  Str kept = rf.record;  // `x = $0`
  installLine(rf, spare, c.data(), c.size(), fs, false);
  EXPECT_EQ(kept.view(), b);  // a kept record is never written
  EXPECT_EQ(rf.record.view(), c);
  EXPECT_EQ(spare.data(), own);  // the spare holds the kept one's storage
  const char* second = rf.record.data();
  kept = rf.record;  // the program keeps each record in turn
  installLine(rf, spare, d.data(), d.size(), fs, false);
  EXPECT_EQ(rf.record.data(), own);  // free again: the turn comes back
  EXPECT_EQ(spare.data(), second);
  EXPECT_EQ(rf.record.view(), d);
  EXPECT_EQ(kept.view(), c);
  EXPECT_EQ(fieldsOf(rf), (Fields{d}));
  // Short lines go inline once the record's storage is inline.
  RecordFields small;
  installLine(small, spare, "p q", 3, fs, false);
  EXPECT_EQ(fieldsOf(small), (Fields{"p", "q"}));
  installLine(small, spare, "", 0, fs, false);
  EXPECT_EQ(getNF(small), 0);
}

TEST(RecordFields, ALargeCacheIsGivenBackAtTheNextRecord) {
  RecordFields rf;
  splitRecord(rf, Str("a"), " ", false, false);
  setField(rf, 2000, newAwkValue("z"));
  EXPECT_GT(rf.cacheGen.size(), kKeptFieldCacheSlots);
  Str spare;
  installLine(rf, spare, "b c", 3, Str(" "), false);
  EXPECT_TRUE(rf.cacheGen.empty());
  EXPECT_EQ(fieldsOf(rf), (Fields{"b", "c"}));
  EXPECT_FALSE(rf.rareReset);
}

TEST(RecordFields, InvalidRegexFsLeavesNoFields) {
  RecordFields rf;
  splitRecord(rf, Str("a(b"), "((", false, false);
  EXPECT_THROW(getNF(rf), ValueError);
  EXPECT_EQ(getNF(rf), 0);
}

TEST(RecordFields, ManyFieldsInOneRecord) {
  std::string rec;
  for (int i = 0; i < 100000; ++i) rec += std::to_string(i) + " ";
  RecordFields rf;
  splitRecord(rf, Str(rec), " ", false, false);
  ASSERT_EQ(getNF(rf), 100000);
  EXPECT_EQ(getField(rf, 100000)->strVal.view(), "99999");
  std::string_view span;
  ASSERT_TRUE(fieldSpan(rf, 12346, span));
  EXPECT_EQ(span, "12345");
}

}  // namespace
}  // namespace ombrix
