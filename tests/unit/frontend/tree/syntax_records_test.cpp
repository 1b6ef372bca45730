// Tests of the auxiliary records and pure routines: enumeration names and
// operator texts, type-name tests, mode words, literal values, coercion to
// fixed-width types and number text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::num;
using treetest::var;

// Calls pure lookups and converters directly and compares each result with a fixed table, with no
// parser or interpreter set up. Lookups from enumerator to text are also given cast integers and
// must answer an empty text, while lookups from word to mode must answer an empty optional. Type
// expressions and literal nodes are built by hand and held in counted references; the functions
// under test receive raw pointers, so those references must outlive the calls. Several of these
// functions must also accept a null pointer.
TEST(SyntaxRecordsTest, Names) {
  EXPECT_EQ(nodeKindName(nkProgram), "nkProgram");
  EXPECT_EQ(nodeKindName(nkRegisterPatterns), "nkRegisterPatterns");
  EXPECT_EQ(nodeKindName(nkTry), "nkTry");
  EXPECT_EQ(nodeKindName(static_cast<NodeKind>(81)), "");
  EXPECT_EQ(paramModeName(pmBorrow), "pmBorrow");
  EXPECT_EQ(paramModeName(static_cast<ParamMode>(5)), "");
  EXPECT_EQ(selectGuardKindName(sgkDefault), "sgkDefault");
  EXPECT_EQ(selectGuardKindName(static_cast<SelectGuardKind>(3)), "");
  EXPECT_EQ(externTypeName(etOutHandle), "etOutHandle");
  EXPECT_EQ(externTypeName(static_cast<ExternType>(7)), "");
  EXPECT_EQ(collKindName(ckDict), "ckDict");
  EXPECT_EQ(redirectSymbol(rkNone), "");
  EXPECT_EQ(redirectSymbol(rkAppend), ">>");
  EXPECT_EQ(redirectSymbol(rkPipe), "|");
}

TEST(SyntaxRecordsTest, OperatorSymbols) {
  const char* bin[] = {
      "+", "-", "*", "/", "%", "^", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "&", "|"};
  // The enumerator's value is the index, so the 16 texts must stand in enumerator order. An
  // operator inserted before boBitOr needs its text here too, or the loop reads past the array.
  for (int i = 0; i <= boBitOr; ++i) EXPECT_EQ(binOpSymbol(static_cast<BinOp>(i)), bin[i]);
  EXPECT_EQ(unOpSymbol(uoNeg), "-");
  EXPECT_EQ(unOpSymbol(uoPos), "+");
  EXPECT_EQ(unOpSymbol(uoNot), "!");
  const char* asg[] = {"=", "+=", "-=", "*=", "/=", "%=", "^="};
  for (int i = 0; i <= aoPow; ++i) EXPECT_EQ(assignOpSymbol(static_cast<AssignOp>(i)), asg[i]);
}

TEST(SyntaxRecordsTest, TypeNameTests) {
  for (const char* s : {"i8", "u8", "i16", "u16", "i32", "u32", "i64", "u64", "int", "uint", "byte",
                        "f32", "f64", "float", "str", "bool"})
    EXPECT_TRUE(isScalarTypeName(s)) << s;
  for (const char* s : {"Int", "INT", "string", "", "bytes"})
    EXPECT_FALSE(isScalarTypeName(s)) << s;

  TypeExprRef i = newTypeExpr("int", {}, 1, 1);
  TypeExprRef f = newTypeExpr("f64", {}, 1, 1);
  TypeExprRef b = newTypeExpr("bool", {}, 1, 1);
  TypeExprRef s = newTypeExpr("str", {}, 1, 1);
  // The name alone does not make a type numeric: an int that carries a parameter is refused below.
  TypeExprRef iArg = newTypeExpr("int", {i}, 1, 1);
  EXPECT_TRUE(isNumericType(i.get()));
  EXPECT_TRUE(isNumericType(f.get()));
  EXPECT_FALSE(isNumericType(b.get()));
  EXPECT_FALSE(isNumericType(s.get()));
  EXPECT_FALSE(isNumericType(iArg.get()));
  EXPECT_FALSE(isNumericType(nullptr));

  EXPECT_TRUE(isBytesTypeName("bytes"));
  // Two exact spellings are accepted, which is not the same as ignoring case.
  EXPECT_TRUE(isBytesTypeName("Bytes"));
  EXPECT_FALSE(isBytesTypeName("BYTES"));

  TypeExprRef list = newTypeExpr("List", {}, 1, 1);
  TypeExprRef listInt = newTypeExpr("List", {i}, 1, 1);
  TypeExprRef mapInt = newTypeExpr("Map", {i, i}, 1, 1);
  TypeExprRef dequeInt = newTypeExpr("Deque", {i}, 1, 1);
  // A List without an element type does not count as a collection type, and neither does a Map
  // with both parameters.
  EXPECT_FALSE(isCollectionTypeExpr(list.get()));
  EXPECT_TRUE(isCollectionTypeExpr(listInt.get()));
  EXPECT_TRUE(isCollectionTypeExpr(dequeInt.get()));
  EXPECT_FALSE(isCollectionTypeExpr(mapInt.get()));
  EXPECT_FALSE(isCollectionTypeExpr(nullptr));
}

TEST(SyntaxRecordsTest, TypeExprSharesParams) {
  TypeExprRef i = newTypeExpr("int", {}, 3, 4);
  {
    TypeExprRef l = newTypeExpr("List", {i}, 3, 1);
    EXPECT_EQ(l->params[0].get(), i.get());
    // One count belongs to i and one to the parameter list of l. A deep copy of the parameter
    // would leave 1 here, and a leaked count would leave 2 after the block.
    EXPECT_EQ(i->refCount.load(), 2);
    EXPECT_EQ(l->line, 3);
  }
  EXPECT_EQ(i->refCount.load(), 1);
}

TEST(SyntaxRecordsTest, ModeWords) {
  EXPECT_EQ(typeModeFromWord("coerce"), TypeMode::coerce);
  EXPECT_EQ(typeModeFromWord("warn"), TypeMode::warn);
  EXPECT_EQ(typeModeFromWord("fail"), TypeMode::fail);
  EXPECT_EQ(typeModeFromWord("strict"), TypeMode::strict);
  EXPECT_FALSE(typeModeFromWord("Strict").has_value());
  EXPECT_FALSE(typeModeFromWord("").has_value());
  EXPECT_EQ(overflowModeFromWord("trap"), omTrap);
  EXPECT_EQ(overflowModeFromWord("wrap"), omWrap);
  EXPECT_FALSE(overflowModeFromWord("Wrap").has_value());
}

TEST(SyntaxRecordsTest, NumericLiteralValue) {
  NodeRef neg2 = newUnary(uoNeg, num("2"), 1, 1);
  // This is -(+(-2)): the inner value is -2, the plus keeps it, and the outer minus gives 2. Signs
  // are followed through any nesting shown here, but uoNot or a variable ends the search without a
  // value.
  NodeRef negneg2 = newUnary(uoNeg, newUnary(uoPos, neg2, 1, 1), 1, 1);
  NodeRef notNum = newUnary(uoNot, num("2"), 1, 1);
  NodeRef negVar = newUnary(uoNeg, var("x"), 1, 1);
  NodeRef plain = num("4.5");
  struct Case {
    const Node* n;
    bool found;
    double value;
  };
  const Case cases[] = {
      {nullptr, false, 0},      {plain.get(), true, 4.5}, {neg2.get(), true, -2},
      {negneg2.get(), true, 2}, {notNum.get(), false, 0}, {negVar.get(), false, 0},
  };
  for (const Case& c : cases) {
    NumericLiteral r = numericLiteralValue(c.n);
    EXPECT_EQ(r.found, c.found);
    // The value is compared just for rows that find a literal; the zeros in the other rows are
    // fillers.
    if (c.found) {
      EXPECT_EQ(r.value, c.value);
    }
  }
}

TEST(SyntaxRecordsTest, CoerceNumberToType) {
  const double two63 = 9223372036854775808.0;
  struct Case {
    const char* type;
    double x;
    double want;
  };
  // Integer rows drop the fraction toward zero, then keep the low bits: 300 - 256 = 44 and -129 +
  // 256 = 127. Huge inputs behave as if first clamped to 64 bits: 1e20 becomes the largest int64,
  // whose low 32 bits read as -1, and -1e20 the smallest, whose low 32 bits are 0. The largest
  // 64-bit results round up to a power of two as doubles.
  const Case cases[] = {
      {"u8", 300, 44},
      {"u8", -1, 255},
      {"i32", 1e20, -1},
      {"i32", -1e20, 0},
      {"int", 3.9, 3},
      {"i16", -3.9, -3},
      {"u64", -1, 18446744073709551616.0},
      {"u8", 255.9, 255},
      {"u8", 256, 0},
      {"byte", 257, 1},
      {"i8", -129, 127},
      {"int", two63, two63},
      {"i64", -1e30, -two63},
      {"uint", 1e30, 2 * two63},
      {"uint", two63 + 2048, two63 + 2048},
      {"u16", 65537, 1},
      {"u32", -1, 4294967295.0},
      {"bool", 1.5, 1.5},
      {"str", 2.5, 2.5},
      {"f64", 0.1, 0.1},
      {"f32", 0.1, static_cast<double>(0.1f)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(coerceNumberToType(c.type, c.x), c.want) << c.type << " " << c.x;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both NaN results fit a conversion to the smallest int64 first: its low 32 bits are 0, and the
  // full width gives -2^63.
  EXPECT_EQ(coerceNumberToType("i32", nan), 0);
  EXPECT_EQ(coerceNumberToType("int", nan), -two63);
}

TEST(SyntaxRecordsTest, NumberToText) {
  EXPECT_EQ(numberToText(42), "42");
  EXPECT_EQ(numberToText(-7), "-7");
  EXPECT_EQ(numberToText(-0.0), "0");
  EXPECT_EQ(numberToText(0.5), "0.5");
  // Large whole numbers switch to exponent form between the next value and this one;
  // 8999999999999999 is below 2^53, so the double holds it exactly and its digits can be checked.
  EXPECT_EQ(numberToText(1e16), "1e+16");
  EXPECT_EQ(numberToText(8999999999999999.0), "8999999999999999");
  EXPECT_EQ(numberToText(std::numeric_limits<double>::infinity()), "+inf");
}

}  // namespace
}  // namespace ombrix
