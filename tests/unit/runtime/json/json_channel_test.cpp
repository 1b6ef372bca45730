// The channel codec: typed JSON of structs and collections, plain strings,
// precision of numbers and strings that begin with the typed mark.
#include "runtime/json/json_channel.hpp"

#include <gtest/gtest.h>

#include "runtime/json/json_write.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/runtime/json/json_test_util.hpp"

namespace ombrix {
namespace {

using namespace jsontest;

// Encodes and decodes in one step without a real channel, so the tests see just what the codec
// itself changes.
AwkValue roundTrip(const AwkValue& v) { return awkChannelDecode(awkChannelEncode(v)); }

TEST(JsonChannel, StructsTravelTyped) {
  AwkValue m = awkChannelEncode(Point(N(1), N(2)));
  // The message is the byte 0x01 and then an object whose first key, __t, carries the struct's
  // name ahead of the fields.
  EXPECT_EQ(text(m), "\x01{\"__t\":\"Point\",\"x\":1,\"y\":2}");
  AwkValue p = awkChannelDecode(m);
  EXPECT_EQ(structName(p), "Point");
  EXPECT_EQ(getStructFieldV(p, "x").numVal, 1);
  EXPECT_EQ(getStructFieldV(p, "y").numVal, 2);
  // A struct without fields passes null arrays with counts of 0, and its name alone must survive.
  AwkValue e = roundTrip(newStructValue("Unit", nullptr, 0, nullptr, 0));
  EXPECT_EQ(structName(e), "Unit");
}

TEST(JsonChannel, NestedStructsKeepTheirNames) {
  Str names[] = {Str("items")};
  AwkValue vals[] = {L({Point(N(1), N(2))})};
  AwkValue outer = newStructValue("Bag", names, 1, vals, 1);
  AwkValue back = roundTrip(outer);
  EXPECT_EQ(structName(back), "Bag");
  AwkValue items = getStructFieldV(back, "items");
  ASSERT_TRUE(isCollection(items));
  // The inner Point is rebuilt from its own __t, so names are restored at every level and not just
  // for the outermost struct.
  EXPECT_EQ(structName(heldCollection(items)->list().listData[0].scalarVal), "Point");
}

TEST(JsonChannel, NumbersKeepTheirPrecision) {
  // Six significant digits, awk's usual number format, would cut this to 3.14159. The string 007
  // must keep its zeros.
  AwkValue back = roundTrip(Point(N(3.14159265), S("007")));
  EXPECT_EQ(getStructFieldV(back, "x").numVal, 3.14159265);
  EXPECT_EQ(text(getStructFieldV(back, "y")), "007");
  AwkValue seven = getStructFieldV(roundTrip(Point(S("7"), N(0))), "x");
  // Only the string flag may be set. With the numeric flag as well, the received "7" could be
  // taken for a number.
  EXPECT_EQ(seven.flags & (flagIsStr | flagNumValid), flagIsStr);
}

// Inside a collection a value arrives as the kind it was sent as, with its
// text: strings that look like numbers stay strings, numbers stay numbers,
// and a number's own text (an input field, an integer past 2^53) is kept.
TEST(JsonChannel, ElementsKeepTheirKindAndText) {
  // This is 2^53 + 1, which a double rounds to 9007199254740992, so only the text can carry the
  // exact value.
  AwkValue big = newAwkValue(int64_t(9007199254740993));
  struct Case {
    AwkValue sent;
    // Quotes on the wire carry the kind: S("1e3") travels quoted and F("1e3") bare, though both
    // have the same text. F("abc") does not look like a number and is quoted too.
    const char* wire;  // the element in the typed JSON
    const char* text;  // its text on arrival
    bool isStr;
  } cases[] = {
      {S("22222222222222222222222"), "\"22222222222222222222222\"", "22222222222222222222222",
       true},
      {S("1e3"), "\"1e3\"", "1e3", true},
      {S("7"), "\"7\"", "7", true},
      {S("-0"), "\"-0\"", "-0", true},
      {S(""), "\"\"", "", true},
      {F("abc"), "\"abc\"", "abc", true},
      {N(42), "42", "42", false},
      {N(0.1), "0.1", "0.1", false},
      {N(-2.5), "-2.5", "-2.5", false},
      {big, "9007199254740993", "9007199254740993", false},
      {F("3.0"), "3.0", "3.0", false},
      {F("1e3"), "1e3", "1e3", false},
  };
  for (const Case& c : cases) {
    // The value is wrapped in a list because a bare scalar travels as plain text and would lose
    // its kind.
    AwkValue msg = awkChannelEncode(L({c.sent}));
    EXPECT_EQ(text(msg), std::string("\x01[") + c.wire + "]") << c.text;
    AwkValue back = awkChannelDecode(msg);
    AwkValue e = heldCollection(back)->list().listData[0].scalarVal;
    EXPECT_EQ(text(e), c.text);
    EXPECT_EQ(bool(e.flags & flagIsStr), c.isStr) << c.text;
    if (!c.isStr) {
      EXPECT_EQ(e.numVal, toNum(c.sent)) << c.text;
      // Sent on again, it travels unchanged.
      EXPECT_EQ(text(awkChannelEncode(back)), text(msg)) << c.text;
    }
  }
}

TEST(JsonChannel, DictOfNumberLookingStringsRoundTrips) {
  AwkValue d = D({S("id"), S("z"), S("n")}, {S("22222222222222222222222"), S("1e3"), N(3)});
  EXPECT_EQ(text(awkJsonStringify(roundTrip(d))), text(awkJsonStringify(d)));
  AwkValue back = roundTrip(d);
  // The encoded form shows the kinds directly: id and z are still quoted, n is bare.
  EXPECT_EQ(text(awkChannelEncode(back)),
            "\x01{\"id\":\"22222222222222222222222\",\"z\":\"1e3\",\"n\":3}");
}

TEST(JsonChannel, ScalarsTravelAsText) {
  AwkValue n = roundTrip(N(42));
  EXPECT_EQ(text(n), "42");
  // A number sent alone arrives as a string, with no numeric flag set.
  EXPECT_EQ(n.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(text(roundTrip(S(""))), "");
  // A user's string that starts with the mark byte must come back as itself, not as an empty dict,
  // so the encoder has to keep it apart from typed messages.
  std::string marked("\x01{}", 3);
  AwkValue m = roundTrip(S(marked));
  EXPECT_EQ(m.extKind, vekScalar);
  EXPECT_EQ(text(m), marked);
  // The same holds when the rest of the string is valid typed JSON.
  std::string list("\x01[1]", 4);
  EXPECT_EQ(text(roundTrip(S(list))), list);
}

TEST(JsonChannel, CollectionsArriveAsListsAndDicts) {
  std::vector<AwkValue> xs = {N(1), N(2)};
  AwkValue set = newAwkValue(newSetCollection(xs.data(), 2).get());
  AwkValue back = roundTrip(set);
  // The wire form has no set, so a set arrives as a list and the receiver cannot tell the
  // difference.
  EXPECT_EQ(heldCollection(back)->kind, ckList);
  EXPECT_EQ(text(awkJsonStringify(back)), "[1,2]");
  // The key __t is reserved in effect: a plain dict that holds it comes back as a struct of that
  // name.
  AwkValue tagged = roundTrip(D({S("__t"), S("x")}, {S("Point"), N(1)}));
  EXPECT_EQ(structName(tagged), "Point");
  AwkValue d = roundTrip(D({S("a")}, {L({N(1)})}));
  EXPECT_EQ(heldCollection(d)->kind, ckDict);
  // A message someone else wrote: the mark and typed JSON.
  AwkValue raw = awkChannelDecode(S(std::string("\x01[1]", 4)));
  EXPECT_EQ(heldCollection(raw)->kind, ckList);
}

TEST(JsonChannel, DamagedMessageIsTheReceiversError) {
  struct Case {
    std::string body;
    // Positions count from 1 and leave out the mark: "[1," is three bytes long, so the missing
    // element is reported at byte 4. In "[1] x" the stray x is byte 5.
    const char* why;
  } cases[] = {
      {"", "empty document"}, {"[1,", "at byte 4"},  {"{\"a\":1", "at byte 7"},
      {"[1] x", "at byte 5"}, {"word", "at byte 1"}, {std::string(600, '['), "deeper than 512"},
  };
  for (const Case& c : cases) {
    try {
      // Decoding must throw. Without the failure on the next line, an accepted message would let
      // the case pass unnoticed.
      awkChannelDecode(S("\x01" + c.body));
      ADD_FAILURE() << "accepted: " << c.body.substr(0, 20);
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("malformed channel message"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  // Whitespace around a whole document is fine.
  EXPECT_EQ(heldCollection(awkChannelDecode(S("\x01 [1] \n")))->kind, ckList);
}

}  // namespace
}  // namespace ombrix
