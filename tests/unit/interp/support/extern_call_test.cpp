// Extern calls made directly from declarations: argument and result
// conversions, handle and outhandle parameters, the limits of the one call
// shape, and the candidate texts of externs without a declared library.
#include "interp/support/extern_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/ffi/foreign_handles.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Makes real C library calls through callExtern and checks the conversions on the way in and out.
// The helpers build a declaration, run it, and turn an exception into its text so that refusals
// can be compared as strings. In the handle test the calls depend on each other: a handle returned
// by one allocation is passed to a later call that frees it.
ExternTypeSpec t(ExternType k, std::string tag = "") { return {k, std::move(tag)}; }

// An empty symbol means that the extern's own name is also the C symbol.
NodeRef libcExtern(std::string_view name, std::vector<ExternTypeSpec> params, ExternTypeSpec ret,
                   std::string_view symbol = {}) {
  return newExternDef(name, std::move(params), std::move(ret), xkDynlib, "libc.so.6",
                      symbol.empty() ? name : symbol, 1, 1);
}

// Handles written through outhandle parameters land in outs; without it a local vector takes them
// and they are dropped on return.
AwkValue call(Node* d, std::vector<AwkValue> args, std::vector<AwkValue>* outs = nullptr) {
  std::vector<AwkValue> o;
  AwkValue r;
  callExtern(d, int64_t(args.size()), args.data(), outs ? *outs : o, r);
  return r;
}

std::string callError(Node* d, std::vector<AwkValue> args) {
  try {
    call(d, std::move(args));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(ExternCallTest, CIntConversion) {
  // 4294967297 is 2^32 + 1, of which the low 32 bits are 1. In the same way 2^31 below comes out
  // as -2^31.
  EXPECT_EQ(toCInt(4294967297.0), 1);
  EXPECT_EQ(toCInt(-1.9), -1);
  EXPECT_EQ(toCInt(NAN), 0);
  EXPECT_EQ(toCInt(1e300), toCInt(9.2e18));
  EXPECT_EQ(toCInt(2147483648.0), -2147483648LL);
}

TEST(ExternCallTest, ArgumentsAndResults) {
  NodeRef labs = libcExtern("ec_labs", {t(etCInt)}, t(etCInt), "labs");
  EXPECT_EQ(toNum(call(labs.get(), {newAwkValueNum(-5)})), 5);
  // A 64-bit result of 2^32 + 1 counts only by its low 32 bits.
  NodeRef atoll = libcExtern("ec_atoll", {t(etCString)}, t(etCInt), "atoll");
  EXPECT_EQ(toNum(call(atoll.get(), {newAwkValue("4294967297")})), 1);
  // getenv returns a null pointer for an unset variable, which must arrive as empty text.
  NodeRef getenvD = libcExtern("ec_getenv", {t(etCString)}, t(etCString), "getenv");
  EXPECT_EQ(toStr(call(getenvD.get(), {newAwkValue("OMBRIX_NO_SUCH_VAR_XQ")})).view(), "");
  // The library text lists two alternatives in parentheses. ldexp mixes a double and an integer
  // argument: 0.75 * 2^3 = 6.
  NodeRef ldexpD = newExternDef("ec_ldexp", {t(etCDouble), t(etCInt)}, t(etCDouble), xkDynlib,
                                "(libm.so.6|libm.so)", "ldexp", 1, 1);
  EXPECT_EQ(toNum(call(ldexpD.get(), {newAwkValueNum(0.75), newAwkValueNum(3)})), 6);
  NodeRef voidFn = libcExtern("ec_srand", {t(etCInt)}, t(etVoid), "srand");
  EXPECT_EQ(toStr(call(voidFn.get(), {newAwkValueNum(1)})).view(), "");
}

TEST(ExternCallTest, HandlesAndOutHandles) {
  // posix_memalign stores the new block's address through its first parameter and returns 0 on
  // success, so the handle comes back in outs and not as the result.
  NodeRef memalign = libcExtern("ec_memalign", {t(etOutHandle, "mem"), t(etCInt), t(etCInt)},
                                t(etCInt), "posix_memalign");
  std::vector<AwkValue> outs;
  AwkValue rc =
      call(memalign.get(), {newAwkValue(""), newAwkValueNum(16), newAwkValueNum(64)}, &outs);
  EXPECT_EQ(toNum(rc), 0);
  // There is one entry per parameter, so indexes match the argument list; entries of ordinary
  // parameters read as empty text.
  ASSERT_EQ(outs.size(), 3u);
  const std::string h(toStr(outs[0]).view());
  EXPECT_EQ(h.substr(0, 4), "mem#");
  EXPECT_NE(ffiResolveHandle("mem", outs[0]), nullptr);
  EXPECT_EQ(toStr(outs[1]).view(), "");
  NodeRef freeD = libcExtern("ec_free", {t(etHandle, "mem")}, t(etVoid), "free");
  call(freeD.get(), {outs[0]});
  // The tag must match the parameter's, so this argument is refused and free is not reached.
  EXPECT_EQ(callError(freeD.get(), {newAwkValue("other#1")}),
            "expected a 'mem' handle, got 'other#1'");
  NodeRef mallocD = libcExtern("ec_malloc", {t(etCInt)}, t(etHandle, "mem"), "malloc");
  AwkValue m = call(mallocD.get(), {newAwkValueNum(8)});
  // The allocator may hand out the block just freed again, but the new handle's text must still
  // differ from the old one.
  EXPECT_NE(toStr(m).view(), toStr(outs[0]).view());
  call(freeD.get(), {m});
}

TEST(ExternCallTest, RefusedBeforeTheCall) {
  // The declared shapes in this test need not fit abs or rand, because each call is expected to be
  // refused first.
  NodeRef two = libcExtern("ec_two", {t(etCInt), t(etCInt)}, t(etCInt), "abs");
  EXPECT_EQ(callError(two.get(), {newAwkValueNum(1), newAwkValueNum(2), newAwkValueNum(3)}),
            "extern 'ec_two' takes 2 argument(s), got 3");
  std::vector<ExternTypeSpec> seven(7, t(etCInt));
  NodeRef many = libcExtern("ec_seven", seven, t(etCInt), "abs");
  EXPECT_EQ(
      callError(many.get(), std::vector<AwkValue>(7, newAwkValueNum(1))),
      "extern 'ec_seven': more than 6 integer-class parameters are not supported by --interp");
  std::vector<ExternTypeSpec> nine(9, t(etCDouble));
  NodeRef dbl = libcExtern("ec_nine", nine, t(etCInt), "abs");
  EXPECT_EQ(callError(dbl.get(), std::vector<AwkValue>(9, newAwkValueNum(1))),
            "extern 'ec_nine': more than 8 cdouble parameters are not supported by --interp");
  NodeRef v = libcExtern("ec_void", {t(etVoid)}, t(etCInt), "abs");
  EXPECT_EQ(callError(v.get(), {newAwkValueNum(1)}), "extern 'ec_void': invalid parameter type");
  NodeRef out = libcExtern("ec_out", {}, t(etOutHandle, "x"), "rand");
  EXPECT_EQ(callError(out.get(), {}), "extern 'ec_out' cannot return outhandle");
}

TEST(ExternCallTest, CandidateTextsOfUndeclaredLibraries) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(externLibCandidates("(liba.so|libb.so)"), (Names{"liba.so", "libb.so"}));
  // Doubled bars give no empty candidate between them, and spaces inside the parentheses stay part
  // of the names.
  EXPECT_EQ(externLibCandidates("( liba.so || libb.so)"), (Names{" liba.so ", " libb.so"}));
  EXPECT_EQ(externLibCandidates("liba.so|libb.so"), Names{"liba.so|libb.so"});
  // The parenthesis must be the very first character; after a leading space the whole text is a
  // single candidate.
  EXPECT_EQ(externLibCandidates(" (liba.so)"), Names{" (liba.so)"});
}

}  // namespace
}  // namespace ombrix
