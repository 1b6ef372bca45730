// The C-ABI model of exported functions, its JSON description, its header
// and the typed shim of --emit-lib.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/c/cabi/abi_model.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

// Follows exported functions from source text to their C interface: a program is parsed,
// buildAbiModel turns its typed exports into an AbiModel, and the JSON, header and shim writers
// all read that model. The fixture's model() is the way in, and refusal() runs it to get the
// message of a TrellisError. Expected output is compared as literal text, so a change of spacing
// in a writer shows up here. The parser entry point is declared by hand, so this signature has to
// stay equal to the definition or the test will not link.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class CAbi : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the analyzer tables are set up before a
  // program is parsed.
  static void SetUpTestSuite() { initAnalyzer(); }
  // The default library name "geo" reaches only library-wide names such as dorrik_geo_shutdown; a
  // function f is still dorrik_f.
  static AbiModel model(const std::string& src, const std::string& lib = "geo") {
    NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    return buildAbiModel(p.get(), lib, "dorrik_");
  }
  // Gives "" when the model is built. Only TrellisError is caught, so an exception of another kind
  // fails the test instead of passing as a refusal.
  static std::string refusal(const std::string& src) {
    try {
      model(src);
    } catch (const TrellisError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(CAbi, ModelOfExports) {
  // Four functions are declared, but hidden is not exported, so three entries remain, in source
  // order.
  AbiModel m = model(
      "export function f(a: int, b: str): str { return b } function hidden(x) { return x } "
      "namespace geo { export function dist(a: int): int { return a } } "
      "export function ok(flag: bool): bool { return flag }");
  ASSERT_EQ(m.funcs.size(), 3u);
  const AbiFunc& f = m.funcs[0];
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.cName, "dorrik_f");
  // A str result is handed over as an owned buffer, which makes f fallible; dist returns a plain
  // int and is not.
  EXPECT_TRUE(f.fallible);
  ASSERT_EQ(f.params.size(), 2u);
  EXPECT_EQ(f.params[0].cType + " " + f.params[0].ownership, "int64_t copy");
  EXPECT_EQ(f.params[1].cType + " " + f.params[1].ownership, "const char* borrow");
  EXPECT_EQ(f.retCType + " " + f.retOwnership, "char* owned");
  EXPECT_EQ(m.funcs[1].name, "geo.dist");
  // The prefix is followed by the qualified name with its dot turned into an underscore: geo.dist
  // becomes dorrik_geo_dist.
  EXPECT_EQ(m.funcs[1].cName, "dorrik_geo_dist");
  EXPECT_FALSE(m.funcs[1].fallible);
  EXPECT_EQ(m.funcs[2].params[0].cType + " " + m.funcs[2].retCType, "int int");
  EXPECT_TRUE(model("BEGIN { }").funcs.empty());
}

TEST_F(CAbi, ExportCountCheck) {
  AbiModel m =
      model("export function f(a: int): int { return a } export function g(): int { return 1 }");
  EXPECT_NO_THROW(checkExportCount(2, m));
  // One too few and one too many are both tried, because the two counts must be equal and not
  // merely large enough.
  for (size_t resolved : {size_t(1), size_t(3)}) {
    try {
      checkExportCount(resolved, m);
      ADD_FAILURE() << resolved << " exports passed";
    } catch (const TrellisError& e) {
      EXPECT_EQ(std::string(e.what()),
                "internal export mismatch (" + std::to_string(resolved) + " resolved vs 2 typed)");
    }
  }
}

TEST_F(CAbi, Refusals) {
  // An unannotated parameter or return type is reported as dyn. The inout row has an unmappable
  // List[int] too, yet the reference message wins. In the last row geo.dist and geo_dist both map
  // to dorrik_geo_dist, and the later export is the one blamed.
  const struct {
    const char* program;
    const char* message;
  } cases[] = {
      {"export function f(x: byte): int { return 1 }",
       "export 'f': parameter 'x' has no C mapping (byte)"},
      {"export function f(x: List[int]): int { return 1 }",
       "export 'f': parameter 'x' has no C mapping (List[int])"},
      {"export function f(a: int, b): int { return 1 }",
       "export 'f': parameter 'b' has no C mapping (dyn)"},
      {"export function f(x: int) { return 1 }", "export 'f': return type has no C mapping (dyn)"},
      {"export function f(inout a: List[int]): int { return 1 }",
       "export 'f': parameter 'a' is an array or reference parameter, which has no C mapping"},
      {"namespace geo { export function dist(a: int): int { return a } } "
       "export function geo_dist(a: int): int { return 1 }",
       "export 'geo_dist': C symbol 'dorrik_geo_dist' collides with export 'geo.dist'"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.program), c.message) << c.program;
}

TEST_F(CAbi, Names) {
  EXPECT_EQ(sanitizeCIdent("a-b c"), "a_b_c");
  // Replacement works byte by byte: this one character is two bytes in UTF-8, so it yields two
  // underscores.
  EXPECT_EQ(sanitizeCIdent("\xc3\xa9"), "__");
  // The p_ prefix goes to C keywords, library names such as free, and names that are empty or
  // start with an underscore or digit. Int keeps its name because keywords are case-sensitive, and
  // a-b needs only its hyphen replaced.
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"int", "p_int"},   {"_x", "p__x"},    {"9lives", "p_9lives"},
               {"count", "count"}, {"Int", "Int"},    {"a-b", "a_b"},
               {"", "p_"},         {"free", "p_free"}};
  for (const auto& n : names) EXPECT_EQ(safeParamName(n.in), n.out) << n.in;
}

TEST_F(CAbi, Json) {
  EXPECT_EQ(jsonQuote("a\"b\\c\t\n\r\x01\x7f/\xc3\xa9\b\f"),
            "\"a\\\"b\\\\c\\t\\n\\r\\u0001\\u007f/\xc3\xa9\\u0008\\u000c\"");
  // The library name is printed as given in "lib" but made C-safe in the init and shutdown names;
  // free and last_error carry no library name.
  AbiModel empty;
  empty.lib = "my-lib";
  empty.prefix = "dorrik_";
  EXPECT_EQ(abiModelJson(empty),
            "{\n  \"lib\": \"my-lib\",\n  \"abi\": 1,\n  \"prefix\": \"dorrik_\",\n"
            "  \"functions\": [\n  ],\n  \"lifecycle\": { \"init\": \"dorrik_my_lib_init\", "
            "\"shutdown\": \"dorrik_my_lib_shutdown\", \"free\": \"dorrik_free\", \"last_error\": "
            "\"dorrik_last_error\" }\n}\n");
  std::string j =
      abiModelJson(model("export function z(): int { return 1 } "
                         "export function g(s: str): str { return s }"));
  EXPECT_NE(j.find("      \"params\": [],\n      \"ret\": { \"type\": \"int\", \"ownership\": "
                   "\"copy\" }\n    },\n"),
            std::string::npos);
  EXPECT_NE(j.find("        { \"name\": \"s\", \"type\": \"str\", \"pass\": \"value\", "
                   "\"ownership\": \"borrow\" }\n      ],\n"),
            std::string::npos);
}

TEST_F(CAbi, Header) {
  // The parameters long and _t are not usable as they stand, so the header must show p_long and
  // p__t. The hyphen of my-lib survives in the title but not in the guard or the init name.
  AbiModel m = model(
      "export function f(long: int, _t: str, n: bool): str { return _t } "
      "export function z(): f64 { return 1 }",
      "my-lib");
  std::string h = abiHeaderText(m);
  EXPECT_EQ(h.substr(0, h.find('\n')), "/* my-lib.h - C ABI for Dorrik module 'my-lib'");
  for (const char* line :
       {"#ifndef DORRIK_MY_LIB_H\n", "extern int dorrik_my_lib_init(void);\n",
        "extern void dorrik_free(void* ptr);\n", "/* f (fallible: returns owned str) */\n",
        "extern char* dorrik_f(int64_t p_long, const char* p__t, int n);\n",
        "/* z */\nextern double dorrik_z(void);\n", "#endif /* DORRIK_MY_LIB_H */\n"})
    EXPECT_NE(h.find(line), std::string::npos) << line;
  // Without exports the section heading stays, followed directly by the closing #ifdef part.
  EXPECT_NE(abiHeaderText(model("BEGIN { }")).find("/* --- exported functions --- */\n\n#ifdef"),
            std::string::npos);
}

TEST_F(CAbi, Shim) {
  AbiModel m = model(
      "export function f(s: str, n: int): str { return s } "
      "export function b(): bool { return 1 } "
      "export function g(a: int, x: f64): i32 { return a }");
  // One entry per function, in model order. The first two keep their defaults and are rendered as
  // boxed calls; g is native, with a passed as long long, x as double, and a double result that is
  // converted to int32_t.
  std::vector<ShimConv> conv(3);
  conv[2].native = true;
  conv[2].intParams = {true, false};
  conv[2].intRet = false;
  // The last list holds how many arguments each awk function takes. awk_f takes 3 while f exports
  // 2 parameters, so the third is filled with ombrix_v_uninit().
  std::string s = renderTypedShim(m, {"awk_f", "awk_b", "awk_g"}, conv, {3, 0, 2});
  EXPECT_EQ(s.find("\n/* === Trellis typed C-ABI shim"), 0u);
  // The string result is copied out, terminator included, before ombrix_call_pop() ends the call's
  // frame; that order is part of the expected text.
  for (const char* text :
       {"/* f -> awk_f (boxed ABI) */\nchar* dorrik_f(const char* s, int64_t n) {\n"
        "  ombrix_call_push(0);\n  int _a0 = ombrix_v_str(s);\n"
        "  int _a1 = ombrix_v_int((long long)(n));\n"
        "  int _r = awk_f(_a0, _a1, ombrix_v_uninit());\n",
        "  if (!_s) _s = \"\";\n", "  if (_o) memcpy(_o, _s, _n + 1);\n  ombrix_call_pop();\n",
        "int dorrik_b(void) {\n  ombrix_call_push(0);\n  int _r = awk_b();\n"
        "  int _v = (int)ombrix_vh_int(_r);\n",
        "/* g -> awk_g (native ABI) */\n",
        "  double _r = awk_g((long long)(a), (double)(x));\n  return (int32_t)OMBRIX_D2I(_r);\n",
        "void dorrik_geo_shutdown(void) { _awk_reactor_shutdown(); }\n"})
    EXPECT_NE(s.find(text), std::string::npos) << text;
  // The name and arity lists must match the three functions of the model.
  EXPECT_THROW(renderTypedShim(m, {"a"}, conv, {}), std::logic_error);
  // An arity of 1 for f is below its two exported parameters. A larger arity can be padded, a
  // smaller one would drop an argument.
  EXPECT_THROW(renderTypedShim(m, {"a", "b", "c"}, conv, {1, 0, 2}), std::logic_error);
}

}  // namespace
}  // namespace ombrix
