// Extern declarations and calls in the Nim module: the C-typed procedure of
// each form, the marshalling of arguments, outhandle write-backs, the
// coupler form, and the errors that stop generation.
#include <gtest/gtest.h>

#include <string>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimExtern : public NimGenFixture {
 protected:
  static NimGenInputs ffi(FfiMode mode) {
    NimGenInputs in;
    in.ffiMode = mode;
    return in;
  }
  std::string generate(const std::string& src, FfiMode mode = fmDirect) {
    return NimGenFixture::generate(src, ffi(mode));
  }
  std::string refusal(const std::string& src, FfiMode mode = fmDirect) {
    return NimGenFixture::refusal(src, ffi(mode));
  }
};

TEST_F(NimExtern, DeclarationsFindTheirSymbolAtTheFirstCall) {
  struct Case {
    const char* decl;
    const char* text;
  } cases[] = {
      {"extern add(cint, cint) -> cint { kind = header header = \"calc.h\" }",
       "var ombrix_raw_addSym {.threadvar.}: pointer\n"
       "proc ombrix_raw_add(a0: cint, a1: cint): cint =\n"
       "  if ombrix_raw_addSym.isNil: ombrix_raw_addSym = ombrixExternSym(\"add\")\n"
       "  cast[proc (a0: cint, a1: cint): cint {.cdecl.}](ombrix_raw_addSym)(a0, a1)\n"},
      {"extern f() -> void { kind = header header = \"f.h\" }",
       "proc ombrix_raw_f() =\n"
       "  if ombrix_raw_fSym.isNil: ombrix_raw_fSym = ombrixExternSym(\"f\")\n"
       "  cast[proc () {.cdecl.}](ombrix_raw_fSym)()\n"},
      {"extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"(libm.so.6|libm.so)\" }",
       "ombrixDynlibSym(\"(libm.so.6|libm.so)\", \"cbrt\")"},
      {"library m { lib = \"libm.so.6\" }\nextern cbrt(cdouble) -> cdouble { library = m }",
       "ombrixLibSym(\"m\", \"libm.so.6\", \"cbrt\")"},
      {"extern ombrix_gui_width(cint) -> cint { kind = header header = \" ombrix_dozov_gui.h \" }",
       "ombrixResidentSym(\"ombrix_gui_width\")"},
      {"extern pm(outhandle(mem), handle(mem), cstring, bool) -> cstring { kind = header header = "
       "\"x.h\" }",
       "proc ombrix_raw_pm(a0: ptr pointer, a1: pointer, a2: cstring, a3: bool): cstring =\n"},
  };
  for (const Case& c : cases) {
    std::string text = generate(std::string(c.decl) + "\nBEGIN { }");
    EXPECT_NE(text.find(c.text), std::string::npos) << c.decl << "\n" << text;
  }
  EXPECT_EQ(generate("BEGIN { }").find("ombrix_raw_"), std::string::npos);
}

TEST_F(NimExtern, CouplerModeLeavesALibraryExternUndeclared) {
  std::string text = generate(
      "extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"libm.so.6\" }\n"
      "extern strlen(cstring) -> cint { kind = header header = \"string.h\" }\n"
      "BEGIN { print cbrt(8), strlen(\"ab\") }",
      fmCoupler);
  EXPECT_EQ(text.find("proc ombrix_raw_cbrt"), std::string::npos);
  EXPECT_NE(text.find("proc ombrix_raw_strlen"), std::string::npos);
  EXPECT_NE(text.find("couplerFloat(couplerCall(\"cbrt\", @[$((8.0'f64))])[0])"), std::string::npos)
      << text;
  EXPECT_NE(text.find("ombrix_raw_strlen(cstring("), std::string::npos);
}

TEST_F(NimExtern, CallsMarshalByTheDeclaredTypes) {
  const std::string decls =
      "extern f(cint, cdouble, cstring, bool, handle(h)) -> cint { kind = header header = \"x.h\" "
      "}\n"
      "extern v() -> void { kind = header header = \"x.h\" }\n"
      "extern s() -> cstring { kind = header header = \"x.h\" }\n"
      "extern p() -> handle(h) { kind = header header = \"x.h\" }\n"
      "extern o(cint, outhandle(h), outhandle(h)) -> cint { kind = header header = \"x.h\" }\n";
  std::string text = generate(decls +
                              "{ x = f($1, 2, \"s\", 0.5, q); v(); y = s(); z = p(); "
                              "n = o(1, a[\"k\"], $3) }");
  for (const char* frag : {"ombrix_raw_f(ffiCInt(", "cdouble((2.0'f64))", "cstring(", " != 0.0)",
                           "ffiResolveHandle(\"h\", ",
                           "(block:\n  ombrix_raw_v()\n  "
                           "newAwkValue(\"\"))",
                           "newAwkValue($(ombrix_raw_s()))", "ffiNewHandle(\"h\", ombrix_raw_p())",
                           "  var outp1: pointer\n  var outp2: pointer\n  let rc = "
                           "float64(ombrix_raw_o(ffiCInt((1.0'f64)), addr outp1, addr outp2))\n",
                           "ffiNewHandle(\"h\", outp2)"})
    EXPECT_NE(text.find(frag), std::string::npos) << frag << "\n" << text;
}

TEST_F(NimExtern, CouplerOuthandlesAreTheReplysLaterTexts) {
  std::string text = generate(
      "extern lib \"libm.so.6\" { outs(outhandle(obj), cstring, outhandle(obj)) -> cint }\n"
      "BEGIN { n = outs(h, \"t\", g) }",
      fmCoupler);
  for (const char* frag :
       {"  let cplResp = couplerCall(\"outs\", @[\"t\"])\n  let rc = couplerFloat(cplResp[0])\n",
        "newAwkValue(cplResp[1])", "newAwkValue(cplResp[2])"})
    EXPECT_NE(text.find(frag), std::string::npos) << frag << "\n" << text;
}

TEST_F(NimExtern, WrongArgumentCountStopsTheRunAsInterpreted) {
  std::string text = generate(
      "extern abs(cint) -> cint { kind = header header = \"stdlib.h\" }\nBEGIN { print abs(1, "
      "2) }");
  EXPECT_NE(text.find("ombrixFailAfterOutput(\"extern \\'abs\\' takes 1 argument(s), got 2\")"),
            std::string::npos)
      << text;
}

TEST_F(NimExtern, ErrorsThatStopGeneration) {
  const std::string x = "extern o(outhandle(h)) -> cint { kind = header header = \"x.h\" }\n";
  struct Case {
    std::string src;
    const char* message;
  } cases[] = {
      {x + "BEGIN { o(NR) }", "extern outhandle into a builtin global ('NR') is not supported"},
      {x + "BEGIN {\n o(1 + 2) }",
       "extern outhandle argument at line 3 must be an lvalue (a plain variable, field, or array "
       "element)"},
      {x + "BEGIN { o(v) }", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.src), c.message) << c.src;
}

}  // namespace
}  // namespace ombrix
