// The services the bytecode tiers call on the interpreter: leaf-function
// values in doubles, the numeric tests on cells, the loop-return hand-back,
// the pools and the parameter queries.
#include "interp/exec/vm_services.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "interp/eval/cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/exec/main_input.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// The function `f` of a one-function program, its return expression made the
// leaf expression.
NodeRef leafFunction(const std::string& params, const std::string& body) {
  initAnalyzer();
  NodeRef prog = parseSourceRaising("function f(" + params + ") { return " + body + " }\nBEGIN { }",
                                    dlCommon2024, "", false, "", false);
  NodeRef fn = prog->items()[0];
  fn->fnLeafExpr() = fn->fnBody()->blkStmts()[0]->retVal();
  return fn;
}

TEST(VmServices, LeafFunctionsInDoubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* body;
    double a, b;
    double want;
  } cases[] = {
      {"a * b + 1", 3, 4, 13},
      {"a % b", -7, 3, -1},  // the sign of the left operand
      {"a / b", 1, 0, INFINITY},
      {"a ^ b", 2, 10, 1024},
      {"a < b", 1, 2, 1},
      {"a != b", nan, nan, 1},  // NaN: only != holds
      {"a == b", nan, nan, 0},
      {"a <= b", nan, 1, 1},  // <= is not >, >= is not <, as the tree walker compares
      {"a >= b", 1, nan, 1},
      {"a < b", nan, 1, 0},
      {"a > b", 1, nan, 0},
      {"a && b", nan, 1, 1},  // NaN counts as non-zero
      {"a || b", 0, 0, 0},
      {"!a", nan, 0, 0},
      {"-a", 2, 0, -2},
      {"a ? b : 7", nan, 5, 5},  // NaN takes the then branch
      {"a ? b : 7", 0, 5, 7},
      {"int(a)", -2.7, 0, -2},
      {"int(a)", 1e300, 0, 1e300},  // truncation, no saturation
      {"int(a)", nan, 0, 0},
      {"sqrt(a) + atan2(b, 1)", 16, 0, 4},
      {"q + 1", 5, 5, 1},      // not a parameter: 0
      {"length(a)", 5, 5, 0},  // any other call: 0
      {"\"x\" + a", 2, 0, 2},  // any other kind: 0
  };
  for (const Case& c : cases) {
    NodeRef fn = leafFunction("a, b", c.body);
    const double args[8] = {c.a, c.b, 0, 0, 0, 0, 0, 0};
    double got = evalLeafNum(fn.get(), args);
    if (std::isnan(c.want))
      EXPECT_TRUE(std::isnan(got)) << c.body;
    else
      EXPECT_EQ(got, c.want) << c.body;
  }
}

TEST(VmServices, NumericCells) {
  auto scalar = [](const AwkValue& v) { return newScalarCell(v, false); };
  EXPECT_FALSE(cellIsNumeric(nullptr));
  EXPECT_TRUE(cellIsNumeric(scalar(newAwkValueNum(2.5)).get()));
  EXPECT_TRUE(cellIsNumeric(scalar(newAwkValueFromField(Str("12"))).get()));
  EXPECT_FALSE(cellIsNumeric(scalar(newAwkValueFromField(Str("12x"))).get()));
  EXPECT_FALSE(cellIsNumeric(scalar(newAwkValue(Str("12"))).get()));  // a string constant
  CellRef unset = newUnsetCell();
  EXPECT_FALSE(cellIsNumeric(unset.get()));
  // Asking does not classify the cell's value.
  CellRef field = scalar(newAwkValueFromField(Str("7")));
  AwkValue before = cellGetValue(*field);
  cellIsNumeric(field.get());
  EXPECT_EQ(cellGetValue(*field).flags, before.flags);

  double x = 0;
  EXPECT_TRUE(cellExactInt(scalar(newAwkValueNum(42)).get(), x));
  EXPECT_EQ(x, 42);
  EXPECT_TRUE(cellExactInt(scalar(newAwkValueNum(0)).get(), x));
  EXPECT_FALSE(cellExactInt(scalar(newAwkValueNum(-0.0)).get(), x));
  EXPECT_FALSE(cellExactInt(scalar(newAwkValueNum(1.5)).get(), x));
  EXPECT_FALSE(cellExactInt(scalar(newAwkValueNum(9007199254740992.0)).get(), x));
  EXPECT_TRUE(cellExactInt(scalar(newAwkValueNum(-9007199254740991.0)).get(), x));
}

TEST(VmServices, LoopReturnHandBackAndPools) {
  InterpRef in = testing::interpOf("BEGIN { }");
  ExecFlow first;
  first.kind = ckReturn;
  first.retVal = newAwkValue(Str("kept"));
  setLoopReturnFlow(*in, std::move(first));
  ExecFlow second;
  second.kind = ckExit;
  second.retNum = 3;
  setLoopReturnFlow(*in, std::move(second));
  EXPECT_TRUE(in->loopReturnPending);
  EXPECT_EQ(in->loopReturnFlow.kind, ckExit);
  EXPECT_EQ(in->loopReturnFlow.retNum, 3);
  EXPECT_TRUE(in->loopReturnFlow.retVal.strVal.empty());  // the earlier value was released

  ensureRunChunkPools(*in, 2);
  EXPECT_EQ(in->runChunkSlotsPool.size(), 3u);
  EXPECT_EQ(in->runChunkForInPool.size(), 3u);
  in->runChunkStackPool[1].push_back(newAwkValueNum(1));
  ensureRunChunkPools(*in, 1);  // pools only grow; entries stay
  EXPECT_EQ(in->runChunkStackPool.size(), 3u);
  EXPECT_EQ(in->runChunkStackPool[1].size(), 1u);
  EXPECT_EQ(estimateRemainingRecords(*in), -1);  // no main input
  EXPECT_EQ(poolCellRef(*in, 99, 0).get(), nullptr);
}

// A field's number read in place is the number toNum gives the field's
// value, bit for bit: split fields of every text shape, fields past NF, $0,
// an assigned field (its own number, not a parse of its text) and field
// numbers out of range (the same error).
TEST(VmServices, FieldNumbersAreTheFieldValuesNumbers) {
  InterpRef in = testing::interpOf("BEGIN { }");
  in->awkFS = Str(",");
  const char* record =
      "12, 12 ,+3 ,1e3,.5,abc,7z, 0x1A,+inf,-inf,nan,-nan,+nan,,-0, -0 ,1e308,-1e400,"
      "9007199254740993,4.5e-3,0012,1.5.5,1e,-,.,12345678901234567890123";
  installRecord(*in, Str(record));
  auto same = [](double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b));
  };
  const int64_t nf = getNF(*in);
  ASSERT_EQ(nf, 26);
  for (int64_t n = 0; n <= nf + 2; ++n) {
    const double got = fieldNum(*in, n);  // before the value read caches the field
    const double want = toNum(interpGetField(*in, n));
    EXPECT_TRUE(same(got, want)) << n << ": " << got << " " << want;
  }
  // Read as values first (cached), then in place: the same numbers.
  for (int64_t n = 1; n <= nf; ++n)
    EXPECT_TRUE(same(fieldNum(*in, n), toNum(interpGetField(*in, n))));
  assignField(*in, 3, newAwkValueNum(0.1 + 0.2));
  EXPECT_EQ(fieldNum(*in, 3), 0.1 + 0.2);
  EXPECT_EQ(fieldNum(*in, 1), 12);
  EXPECT_TRUE(same(fieldNum(*in, 0), toNum(interpGetField(*in, 0))));
  EXPECT_THROW(fieldNum(*in, -1), AwkFieldError);
  EXPECT_THROW(fieldNum(*in, fieldNumberOf(std::nan(""))), AwkFieldError);
  EXPECT_THROW(fieldNum(*in, kMaxFieldNumber + 1), AwkFieldError);
  EXPECT_EQ(fieldNumberOf(2.9), 2);
  EXPECT_EQ(fieldNumberOf(-1e300), INT64_MIN);
}

TEST(VmServices, ParameterQueries) {
  InterpRef in = testing::interpOf("function g(x, y) { return x }\nBEGIN { }");
  NodeRef fn = leafFunction("n, m", "n");
  fn->fnHasIntParams() = true;
  fn->fnIntParams() = {false, true};
  EXPECT_TRUE(isIntParamOf(fn.get(), "m"));
  EXPECT_FALSE(isIntParamOf(fn.get(), "n"));
  EXPECT_FALSE(isIntParamOf(fn.get(), "zz"));
  EXPECT_FALSE(isCurrentParam(*in, "n"));  // no frame
  EXPECT_FALSE(nativeIntsInScope(*in));
  pushFrame(*in, initFrame(fn.get(), false, true, 0));
  EXPECT_TRUE(isCurrentParam(*in, "m"));
  EXPECT_FALSE(isCurrentParam(*in, "x"));
  popFrame(*in);
  EXPECT_TRUE(in->frames.empty());
}

}  // namespace
}  // namespace ombrix
