// The built-in families past the network one: each serves its own names and
// hands any other call on unchanged, so a name reaches the end of the chain
// from the family after its own; the chain's head reaches every name a
// runtime row serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/nim/nim_builtin_families.hpp"
#include "codegen/nim/nim_builtins_ext.hpp"
#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "nim_gen_fixture.hpp"
#include "runtime/abi/nim/abi_nim_coll.hpp"
#include "runtime/abi/nim/abi_nim_natives.hpp"
#include "runtime/abi/nim/abi_nim_services.hpp"

namespace ombrix {

namespace {

using Family = CallText (*)(CodegenCtx&, const Node*, const NodeList&);

// The chain from family 6 on, in order; the last one ends it.
const Family kChain[] = {genBuiltinOsTlsUdp,       genBuiltinFsOsTime,      genBuiltinIoNative,
                         genBuiltinStrJsonActor,   genBuiltinCollStruct,    genBuiltinIntentOps,
                         genBuiltinCryptoTempfile, genBuiltinDbVecCompress, genBuiltinBn};
constexpr int kFirstFamily = 6;

class NimBuiltinFamilies : public NimGenFixture {
 protected:
  // The call of the program's first line after BEGIN's.
  const Node* callOf(const std::string& callText) {
    parseAndAnalyze("BEGIN {\n  x = " + callText + "\n}\n");
    const Node* call = nullptr;
    walkPreOrder(program.get(), [&](const Node* n) {
      if (n->kind() == nkCall) call = n;
      return call == nullptr;
    });
    return call;
  }
  // The family's text of the call, or its error's message after "error: ".
  std::string run(int family, const Node* call) {
    CodegenCtx ctx;
    ctx.analysis = analysis;
    try {
      return kChain[family - kFirstFamily](ctx, call, call->callArgs()).code;
    } catch (const CodegenError& e) {
      return std::string("error: ") + e.what();
    }
  }
};

struct FamilyRow {
  int family;
  std::string call;
  std::string name;
  std::string served;  // a piece of the family's text, or its whole error
};

TEST_F(NimBuiltinFamilies, EachServesItsNamesAndTheNextHandsThemOn) {
  const std::vector<FamilyRow> rows = {
      {6, "dk_native_udp_recvfrom(3)", "dk_native_udp_recvfrom",
       "awkService(\"dk_native_udp_recvfrom\", ["},
      {6, "dk_native_os_getcwd()", "dk_native_os_getcwd",
       "awkService(\"dk_native_os_getcwd\", newSeq[AwkValue]())"},
      {7, "dk_native_fs_remove_dir(\"d\")", "dk_native_fs_remove_dir",
       "awkService(\"dk_native_fs_remove_dir\", [newAwkValue(\"d\"), newAwkValue("},
      {7, "dk_native_os_sleep(1)", "dk_native_os_sleep", "awkService(\"dk_native_os_sleep\", ["},
      {8, "Channel()", "Channel", "awkService(\"Channel\", [newAwkValue(\"\")])"},
      {8, "await(1)", "await",
       "error: await / async RPC on a hatch handle is interp-only for now (nim-AOT has no "
       "embedded interpreter); run with --interp"},
      {9, "_str_starts_with(\"ab\", \"a\")", "_str_starts_with", "awkStrStartsWithValue("},
      {9, "TypeName(1)", "TypeName", "awkCollOp(\"TypeName\", "},
      {10, "get_path(\"m\", \"k\")", "get_path", "awkCollOp(\"get_path\", ["},
      {11, "ValueDict(\"k\", 1)", "ValueDict", "awkNative(\"ValueDict\", ["},
      {11, "_crypto_sha256_hex(\"a\" \"b\")", "_crypto_sha256_hex", "sha256Begin()"},
      {12, "_db_exec(1, \"create table t(a)\")", "_db_exec", "awkNative(\"_db_exec\", ["},
      {12, "_time_now()", "_time_now", "awkService(\"_time_now\", newSeq[AwkValue]())"},
      {13, "_assert_fail(\"m\")", "_assert_fail", "ombrixAssertFail("},
      {13, "_vec_lanes(1)", "_vec_lanes", "awkNative(\"_vec_lanes\", ["},
  };
  for (const FamilyRow& r : rows) {
    SCOPED_TRACE(r.call);
    const Node* call = callOf(r.call);
    ASSERT_NE(call, nullptr);
    std::string own = run(r.family, call);
    if (r.served.starts_with("error: "))
      EXPECT_EQ(own, r.served);
    else
      EXPECT_NE(own.find(r.served), std::string::npos) << own;
    // From the chain's first family it reaches its own unchanged.
    EXPECT_EQ(run(kFirstFamily, call), own);
    EXPECT_EQ(run(r.family + 1, call), "error: unknown builtin '" + r.name + "' at line 2");
  }
}

TEST_F(NimBuiltinFamilies, ANameTwoFamiliesKnowGoesToTheEarlier) {
  // The descriptor write is the file-system family's by name and the I/O
  // family's by its prefix: the chain lowers it where it comes first.
  const Node* call = callOf("dk_native_io_write(1, \"t\")");
  ASSERT_NE(call, nullptr);
  std::string fsText = run(7, call);
  EXPECT_NE(fsText.find("awkService(\"dk_native_io_write\", ["), std::string::npos) << fsText;
  EXPECT_EQ(run(6, call), fsText);
  EXPECT_EQ(run(8, call), fsText);
  EXPECT_EQ(run(9, call), "error: unknown builtin 'dk_native_io_write' at line 2");
}

// Every name the signature table lists that a runtime row serves is owned
// by some family: none ends the chain as unknown (big numbers aside, which
// end it as their own family).
TEST_F(NimBuiltinFamilies, EveryNameARowServesReachesAFamily) {
  std::vector<std::string> unknown;
  for (const auto& entry : builtinSigs()) {
    const std::string& name = entry.first;
    NimNativeShape shape;
    bool row =
        nimServiceArity(name) >= 0 || nimNativeShape(name, shape) || nimCollOpArity(name) != -1;
    if (!row || name.starts_with("bn_")) continue;
    NodeRef call = newNode(nkCall);
    call->callName() = name;
    call->callIsBuiltin() = true;
    call->line = 4;
    for (int64_t i = 0; i < entry.second.minArgs; ++i) {
      NodeRef a = newNode(nkString);
      a->strVal() = "a" + std::to_string(i);
      call->callArgs().push_back(a);
    }
    CodegenCtx ctx;
    ctx.analysis = analysis;
    try {
      genBuiltinMethods(ctx, call.get(), call->callArgs());
    } catch (const CodegenError& e) {
      if (std::string(e.what()).starts_with("unknown builtin")) unknown.push_back(name);
    }
  }
  EXPECT_TRUE(unknown.empty()) << ::testing::PrintToString(unknown);
}

}  // namespace

}  // namespace ombrix
