// The mechanism behind native strings and the substring entries: the flags
// an append leaves, which buffer it grows, the typed-array paths, where a
// counted piece lands, and what the entries read of the thread's state.
#include <gtest/gtest.h>

#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/region.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_output.hpp"

using namespace ombrix;

namespace {

// Appended and prepended values are compared with this set by equality, so a flagNumValid left
// over from the number a slot held before would fail the test as well.
constexpr uint8_t kStringFlags = flagStrValid | flagIsStr | flagClassified;

// The length goes along with the pointer, so a NUL inside s survives. The std::string a caller
// passes dies at the end of its statement while the result is read later, so the native string
// must own a copy of the bytes.
ombrix_nstr_t ns(const std::string& s) { return ombrix_nstr_lit(s.data(), long(s.size())); }
std::string text(ombrix_nstr_t x) { return std::string(x.p, size_t(x.n)); }

class AbiNstr : public ::testing::Test {
 protected:
  // Three globals, three arrays and a frame of two locals: the slots and handles below stay within
  // 0..2, and abiLocal within 0..1.
  void SetUp() override {
    ombrix_rt_init();
    ombrix_thread_init(3, 3);
    ombrix_call_push(2);
  }
  // A failure left pending would turn the entries of the next test into no-ops, so it is dropped
  // here even when a test has already taken it.
  void TearDown() override {
    abiTakePendingFailure();
    ombrix_call_pop();
  }
  // Bound when the fixture is built, before SetUp runs, so the tests rely on abi() giving this
  // thread the same object throughout. A worker thread has to call abi() itself.
  AbiState& s = ombrix::abi();
};

TEST_F(AbiNstr, AppendsGiveTheConvfmtTextFollowedByTheBytes) {
  struct Row {
    const char* convfmt;
    AwkValue start;
    const char* want;
  };
  // An integral number skips CONVFMT: under "%.2f" 0.5 becomes "0.50" but -1 stays "-1". Unset and
  // empty values add no text of their own.
  const Row rows[] = {
      {"%.6g", newAwkValueNum(0.1), "0.1x"},  {"%.6g", newAwkValueNum(3), "3x"},
      {"%.2f", newAwkValueNum(0.5), "0.50x"}, {"%.2f", newAwkValueNum(-1), "-1x"},
      {"%.6g", newAwkValue("ab"), "abx"},     {"%.6g", newAwkValueFromField("fld"), "fldx"},
      {"%.6g", newAwkValueUninit(), "x"},     {"%.6g", abiEmptyValue(), "x"},
  };
  using Append = void (*)(int, ombrix_nstr_t);
  const Append methods[] = {ombrix_g_append_nstr, ombrix_str_concat_assign_g,
                            ombrix_g_str_concat_assign};
  for (const Row& r : rows) {
    for (Append m : methods) {
      s.gOmbrixCONVFMT = Str(r.convfmt);
      // The slot is loaded again for each method, since an append changes it; without this the
      // second method would start from "0.1x" and give "0.1xx".
      s.ombrixGlobals[0] = r.start;
      m(0, ns("x"));
      ASSERT_FALSE(s.failed) << s.failMsg;
      EXPECT_EQ(s.ombrixGlobals[0].strVal.view(), r.want);
      EXPECT_EQ(s.ombrixGlobals[0].flags, kStringFlags) << r.want;
    }
  }
}

// Fields, matches and print take the bytes whole: a NUL is data.
TEST_F(AbiNstr, NulBytesReachFieldsMatchesAndPrint) {
  // The explicit length 5 keeps the bytes after the NUL, which a plain literal would lose.
  // Splitting at the blank gives "x\0y" and "z".
  splitRecord(s.gOmbrixRF, Str(std::string_view("x\0y z", 5)), " ", false, false);
  EXPECT_EQ(text(ombrix_field_nstr(0)), std::string("x\0y z", 5));
  EXPECT_EQ(text(ombrix_field_nstr(1)), std::string("x\0y", 3));
  int re = ombrix_re_get("\\0y");
  EXPECT_EQ(ombrix_re_matches_nstr(re, ombrix_field_nstr(1)), 1);
  EXPECT_EQ(ombrix_re_matches_nstr(re, ns("x")), 0);
  // The NUL is byte 3 of the four, so the match starts at 3 and covers two bytes, NUL and "y". A
  // miss answers 0 and sets the length to -1.
  EXPECT_EQ(ombrix_bi_match_nstr(ns(std::string("ab\0y", 4)), re), 3.0);
  EXPECT_EQ(ombrix_rlength(), 2.0);
  EXPECT_EQ(ombrix_bi_match_nstr(ns("ab"), re), 0.0);
  EXPECT_EQ(ombrix_rlength(), -1.0);
  ASSERT_FALSE(s.failed) << s.failMsg;
  testing::internal::CaptureStdout();
  ombrix_print_nstr(ns(std::string("a\0b", 3)));
  flushStdout();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("a\0b\n", 4));
}

TEST_F(AbiNstr, AppendToAFieldValueLeavesTheRecordAlone) {
  Str record("a field value long enough for the heap");
  using Append = void (*)(int, ombrix_nstr_t);
  for (Append m : {ombrix_l_append_nstr, ombrix_str_concat_assign, ombrix_l_str_concat_assign}) {
    // The local may share its bytes with the record, so an append has to move to a buffer of its
    // own first. Growing in place would show up as a "!" at the end of record.
    abiLocal(s, 0) = newAwkValueFromField(record);
    m(0, ns("!"));
    EXPECT_EQ(record.view(), "a field value long enough for the heap");
    EXPECT_EQ(abiLocal(s, 0).strVal.view(), "a field value long enough for the heap!");
    EXPECT_EQ(abiLocal(s, 0).flags, kStringFlags);
  }
}

TEST_F(AbiNstr, AppendsGrowTheVariablesOwnBuffer) {
  using Append = void (*)(int, ombrix_nstr_t);
  for (Append m : {ombrix_g_append_nstr, ombrix_str_concat_assign_g, ombrix_g_str_concat_assign}) {
    Str start("a string of its own, on the heap");
    // Room for everything to come: 32 bytes at the start plus 100 appends of 10 make 1032, below
    // 4096. No append needs to reallocate, so a changed data pointer would mean the text was
    // copied.
    start.reserve(4096);
    // Moved, not copied, so that the slot takes over the buffer with its reserved room.
    s.ombrixGlobals[1] = newAwkValue(std::move(start));
    const char* buf = s.ombrixGlobals[1].strVal.data();
    for (int i = 0; i < 100; i++) m(1, ns("0123456789"));
    EXPECT_EQ(s.ombrixGlobals[1].strVal.data(), buf);
    EXPECT_EQ(s.ombrixGlobals[1].strVal.size(), 32u + 1000u);
  }
}

TEST_F(AbiNstr, PrependPutsTheTextInFrontOfTheConvertedValue) {
  struct Row {
    AwkValue start;
    const char* want;
  };
  const Row rows[] = {
      {newAwkValueNum(0.1), "x0.1"},         {newAwkValueNum(3), "x3"},  {newAwkValue("ab"), "xab"},
      {newAwkValueFromField("fld"), "xfld"}, {newAwkValueUninit(), "x"}, {abiEmptyValue(), "x"},
  };
  s.gOmbrixCONVFMT = Str("%.6g");
  for (const Row& r : rows) {
    s.ombrixGlobals[0] = r.start;
    ombrix_g_str_prepend_assign(0, ns("x"));
    // The local gets the same start value as the global, so both prepend entries are held to one
    // expected text and one set of flags.
    abiLocal(s, 0) = r.start;
    ombrix_l_str_prepend_assign(0, ns("x"));
    ASSERT_FALSE(s.failed) << s.failMsg;
    EXPECT_EQ(s.ombrixGlobals[0].strVal.view(), r.want);
    EXPECT_EQ(s.ombrixGlobals[0].flags, kStringFlags) << r.want;
    EXPECT_EQ(abiLocal(s, 0).strVal.view(), r.want);
    EXPECT_EQ(abiLocal(s, 0).flags, kStringFlags) << r.want;
  }
  Str record("a field value long enough for the heap");
  abiLocal(s, 0) = newAwkValueFromField(record);
  ombrix_l_str_prepend_assign(0, ns("!"));
  EXPECT_EQ(record.view(), "a field value long enough for the heap");
  EXPECT_EQ(abiLocal(s, 0).strVal.view(), "!a field value long enough for the heap");
}

// `t = "ab" t` read back through the arena each turn: texts past a chunk
// get chunks of their own, and a reset must give every one of them back,
// not only those at the end, or the arena grows with the sum of the lengths.
TEST_F(AbiNstr, ResetsGiveBackEveryHugeTextOfAGrowingLoop) {
  s.ombrixGlobals[0] = newAwkValue(Str(std::string(70000, 'a')));
  for (int i = 0; i < 500; i++) {
    ombrix_nstr_t cur = ombrix_nstr_of_vh(ombrix_v_slot(0));
    // Each joined text is over 70000 bytes, so 500 turns create some 35 million bytes of them. The
    // limit of 1000000 below holds only if resets release them along the way.
    ombrix_nstr_t both = ombrix_nstr_cat(ombrix_nstr_lit("ab", 2), cur);
    // both points into the arena, so its bytes are copied into the global before the reset below
    // releases them.
    s.ombrixGlobals[0] = newAwkValue(Str(std::string_view(both.p, size_t(both.n))));
    ombrix_v_reset();
  }
  ASSERT_FALSE(s.failed) << s.failMsg;
  EXPECT_EQ(s.ombrixGlobals[0].strVal.size(), 71000u);
  EXPECT_LT(s.ombrixArena.heldBytes(), 1000000u);
}

TEST_F(AbiNstr, AppendToTypedElementsStoresTheJoinedTextAsTheElementType) {
  s.ombrixIntArrays.resize(3);
  s.ombrixIntArrays.set(1, newAwkIntArray(false).get());
  s.ombrixNumArrays[2] = newAwkNumArray();
  ombrix_a_set_n(1, ns("k"), ombrix_v_nstr(ns("12")));
  // The element is taken as text, joined and converted back: 12 and "3" make "123", stored as the
  // number 123. The float array below does the same with "0.5" and "1", giving 0.51.
  ombrix_a_append_nstr(1, "k", ns("3"));
  EXPECT_EQ(ombrix_a_get_num_n(1, ns("k")), 123);
  ombrix_a_append_nstr(1, "5", ns("7"));  // absent: 0, then "07"
  EXPECT_EQ(ombrix_a_get_num_n(1, ns("5")), 7);
  ombrix_a_set_n(2, ns("k"), ombrix_v_nstr(ns("0.5")));
  ombrix_a_append_nstr(2, "k", ns("1"));
  EXPECT_EQ(ombrix_a_get_num_n(2, ns("k")), 0.51);
  EXPECT_EQ(std::string(ombrix_a_get_str_n(2, ns("k"))), "0.51");
  ASSERT_FALSE(s.failed) << s.failMsg;
  // The general array of those handles is no longer consulted.
  EXPECT_EQ(s.ombrixArrays[1]->len(), 0);
  EXPECT_EQ(s.ombrixArrays[2]->len(), 0);
}

TEST_F(AbiNstr, ACountedPieceThatSpellsAnIntegerIsTheDenseElement) {
  s.ombrixGlobals[0] = newAwkValue("2024-01-05");
  // The last four arguments are the start, the length, whether the length applies, and the step.
  // Start 1 and length 4 cut "2024" out of the date, and the result is the count after the step.
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 1, 4, 1, 1), 1);
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 1, 4, 1, 1), 2);
  AwkValue* e = s.ombrixArrays[0]->packedElemPtr(2024);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(toNum(*e), 2);
  // The count must live in the dense part alone. A second copy under the text "2024" in the hash
  // or the count map would split one subscript into two.
  EXPECT_EQ(s.ombrixArrays[0]->hashCount(), 0u);
  EXPECT_EQ(s.ombrixArrays[0]->km().keyCount(), 0);
  // A short text piece goes to the count map; a digits-only one never does
  // (and is not the integer either), and ends the map.
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 5, 3, 1, 4), 4);  // "-01"
  EXPECT_EQ(s.ombrixArrays[0]->km().keyCount(), 1);
  // With its leading zero "01" is a different subscript from 1. Adding it ends the count map, so
  // "-01" moves to the hash and joins "01" there, which makes the two entries checked below.
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 6, 2, 1, 1), 1);  // "01"
  EXPECT_EQ(s.ombrixArrays[0]->km().keyCount(), 0);
  EXPECT_EQ(s.ombrixArrays[0]->hashCount(), 2u);
  EXPECT_EQ(ombrix_a_get_num_n(0, ns("-01")), 4);
  EXPECT_EQ(ombrix_a_get_num_n(0, ns("01")), 1);
  EXPECT_EQ(ombrix_a_in_n(0, ns("1")), 0);
}

TEST_F(AbiNstr, ACountedPieceOfANumberUsesTheNumbersText) {
  s.ombrixGlobals[0] = newAwkValueNum(12345);
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 1, 4, 1, 1), 1);
  EXPECT_EQ(ombrix_a_incr_substr_g(0, 0, 1, 4, 1, 1), 2);
  EXPECT_EQ(ombrix_a_in_n(0, ns("1234")), 1);
  EXPECT_TRUE(isPureNumber(s.ombrixGlobals[0]));  // the slot keeps its number
  abiLocal(s, 1) = newAwkValueNum(0.25);
  // The flag 0 makes the length irrelevant: the piece runs from byte 2 of "0.25" to the end, and
  // the step of 3 becomes the first count.
  EXPECT_EQ(ombrix_a_incr_substr_l(1, 1, 2, 0, 0, 3), 3);  // ".25"
  EXPECT_EQ(ombrix_a_get_num_n(1, ns(".25")), 3);
}

TEST_F(AbiNstr, CountsOnTypedArrays) {
  s.ombrixIntArrays.resize(3);
  s.ombrixIntArrays.set(1, newAwkIntArray(false).get());
  s.ombrixNumArrays[2] = newAwkNumArray();
  // Handle 1 is the integer array and handle 2 the float array; both must count alike.
  for (int h : {1, 2}) {
    EXPECT_EQ(ombrix_a_incr_substr_bi(h, ns("ab12"), 1, 2, 1, 1), 1);
    EXPECT_EQ(ombrix_a_incr_substr_bi(h, ns("ab12"), 1, 2, 1, 1), 2);
    EXPECT_EQ(ombrix_a_incr_substr_bi(h, ns("ab12"), 3, 0, 0, 5), 5);
    EXPECT_EQ(ombrix_a_get_num_n(h, ns("ab")), 2);
    EXPECT_EQ(ombrix_a_get_num_n(h, ns("12")), 5);
    // Here the piece is the whole "abc", three bytes where the earlier keys had two. It starts a
    // count of its own and leaves "ab" at 2.
    EXPECT_EQ(ombrix_a_incr_substr_bi(h, ns("abc"), 1, 0, 0, 1), 1);  // another width
    EXPECT_EQ(ombrix_a_get_num_n(h, ns("ab")), 2);
  }
  ASSERT_FALSE(s.failed) << s.failMsg;
}

TEST_F(AbiNstr, TextOfValuesFollowsConvfmt) {
  s.gOmbrixCONVFMT = Str("%.2f");
  int h = ombrix_val_push(newAwkValueNum(0.5));
  EXPECT_EQ(text(ombrix_nstr_of_vh(h)), "0.50");
  h = ombrix_val_push(newAwkValueNum(3));
  EXPECT_EQ(text(ombrix_nstr_of_vh(h)), "3");
  (*s.ombrixArrays[0])[double(4)] = newAwkValueNum(1.5);
  // The element is a number too, so CONVFMT shapes it as it does the pushed values: 1.5 reads as
  // "1.50".
  EXPECT_EQ(text(ombrix_nstr_of_arr_i(0, 4)), "1.50");
  EXPECT_EQ(text(ombrix_nstr_of_arr_i(0, 300000000)), "");
  EXPECT_EQ(ombrix_a_in_n(0, ns("300000000")), 1);  // the read made it
}

TEST_F(AbiNstr, SubstrOfASlotWithoutTextLeavesTheSlot) {
  s.ombrixGlobals[2] = newAwkValueNum(3.14159);
  EXPECT_EQ(text(ombrix_g_substr_nstr3(2, 1, 4)), "3.14");
  EXPECT_EQ(ombrix_g_byte_at(2, 2), '.');
  // The positions refer to the text "3.14159", where "59" starts at byte 6. The slot must still be
  // a pure number afterwards, with no text cached in it by these reads.
  EXPECT_EQ(ombrix_g_index_nstr(2, ns("59")), 6);
  EXPECT_TRUE(isPureNumber(s.ombrixGlobals[2]));
}

TEST_F(AbiNstr, PrintedPiecesEndWithOrs) {
  s.gOmbrixORS = Str("<>");
  s.ombrixGlobals[0] = newAwkValueNum(12345);
  testing::internal::CaptureStdout();
  // Start 10 lies past the end of the six bytes, so the piece is empty, yet ORS is still printed.
  ombrix_print_substr_ns3(ns("abcdef"), 10, 2);
  ombrix_print_substr_ns3(ns("abcdef"), 2, 2);
  ombrix_print_substr_g2(0, 4);
  flushStdout();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<>bc<>45<>");
}

// A carrier worker's pieces reach its parent a line at a time; the rest of
// a line waits for its newline.
void printingWorker(int slot) {
  // The worker has its own state, here one global and no arrays, so its ORS change does not touch
  // the parent's.
  ombrix_thread_init(1, 0);
  ombrix_g_set_nstr(0, ns("abcdef"));
  ombrix_print_substr_g3(0, 2, 3);
  // Without a newline in ORS "x-" has to wait. The next print adds "y\nz-", which completes the
  // line "x-y" and leaves "z-" behind.
  ombrix::abi().gOmbrixORS = Str("-");
  ombrix_print_substr_ns2(ns("x"), 1);
  ombrix_print_substr_ns2(ns("y\nz"), 1);
  threadFinish(slot, 0, false, "");
}

TEST_F(AbiNstr, AWorkersPrintedPiecesGoToItsParentByLine) {
  int slot = threadAllocSlot();
  // Set before the worker starts: false routes its prints to the parent, whereas a slot marked as
  // a function prints to standard output.
  threadMarkIsFn(slot, false);
  std::string h = threadHandleForSlot(slot);
  threadStartWorker(slot, printingWorker);
  EXPECT_EQ(threadRecvRouted(h), "bcd");
  EXPECT_EQ(threadRecvRouted(h), "x-y");
  // The parent has taken two lines while the worker still holds "z-", so the route is closed
  // before the join.
  threadCloseRouted(h);
  threadJoinSlot(slot);
}

TEST_F(AbiNstr, NativeStringsLiveInTheArenaEvenInsideARegion) {
  size_t before = s.ombrixArena.liveBytes();
  int64_t mark = regionEnter(1);
  ombrix_nstr_t x = ns("kept past the region");
  ombrix_nstr_t y = ombrix_nstr_cat(x, ns("!"));
  regionLeave(mark);
  EXPECT_GT(s.ombrixArena.liveBytes(), before);
  // Read after regionLeave on purpose: texts placed in the region would be gone by now. Only
  // ombrix_v_reset gives these bytes back.
  EXPECT_EQ(text(x), "kept past the region");
  EXPECT_EQ(text(y), "kept past the region!");
  EXPECT_EQ(y.p[y.n], '\0');
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixArena.liveBytes(), before);
}

TEST_F(AbiNstr, ForInKeysComeFromTheInnermostSnapshot) {
  s.ombrixIterBuf.push_back({{Str("outer")}, 1});
  s.ombrixIterBuf.push_back({{Str("10"), Str("x")}, 1});
  // The snapshots act as a stack and the last one pushed answers, so "outer" must not appear.
  // Index 2 is just past its two keys and fails with a null string.
  EXPECT_EQ(text(ombrix_a_iter_key_nstr(0)), "10");
  EXPECT_EQ(text(ombrix_a_iter_key_nstr(1)), "x");
  ombrix_nstr_t none = ombrix_a_iter_key_nstr(2);
  EXPECT_EQ(none.p, nullptr);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: for-in key 2 out of range");
}

TEST_F(AbiNstr, ALiveWalkLeavesTheKeyForTheSetters) {
  AwkArray& a = *s.ombrixArrays[0];
  a.set("b", newAwkValue("1"));
  a[double(3)] = newAwkValue("2");
  long c = 0;
  std::string keys;
  // A null p ends the walk, not a zero length, which an empty subscript would have. The dense key
  // 3 comes before "b" although "b" was stored first.
  for (ombrix_nstr_t k; (k = ombrix_a_live_next_nstr(0, &c)).p;) {
    keys += text(k) + ",";
    EXPECT_EQ(s.ombrixLiveKey, text(k));
  }
  EXPECT_EQ(keys, "3,b,");
  ombrix_a_live_next_nstr(0, nullptr);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: live iteration has no cursor");
}

TEST_F(AbiNstr, APendingFailureStopsEveryEntry) {
  s.ombrixGlobals[0] = newAwkValue("abc");
  // The negative length is refused before the slot is touched, and it sets the failure that makes
  // the calls below do nothing.
  ombrix_g_append_nstr(0, {"x", -2});
  ASSERT_TRUE(s.failed);
  ombrix_g_append_nstr(0, ns("y"));
  ombrix_nstr_t r = ombrix_nstr_cat(ns("a"), ns("b"));
  EXPECT_EQ(r.p, nullptr);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(ombrix_bi_byte_at(ns("a"), 1), 0);
  EXPECT_EQ(s.ombrixGlobals[0].strVal.view(), "abc");
  // The message is still that of the first failure; the skipped calls have not replaced it.
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: native string length -2 out of range");
}

}  // namespace
