// The string statements of the Nim back end: appends of a variable or an
// element to itself, concatenation chains, and the print and printf forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimStrings : public NimGenFixture {
 protected:
  NimStrings() { dialect = dlCommon2024; }

  // The lines of the generated module, their indentation dropped.
  std::vector<std::string> bodyLines(const std::string& src) {
    std::string text = generate(src);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
      if (i == text.size() || text[i] == '\n') {
        std::string l = text.substr(start, i - start);
        l.erase(0, l.find_first_not_of(' '));
        out.push_back(l);
        start = i + 1;
      }
    return out;
  }
};

struct LineRow {
  std::string src;
  std::vector<std::string> lines;  // each a whole line of the module
};

TEST_F(NimStrings, AppendForms) {
  const std::vector<LineRow> rows = {
      // One piece in place; a number piece in its CONVFMT text.
      {"BEGIN { s = s \"xy\"; print s }", {"ombrixAppendInPlace(g_s, \"xy\")"}},
      {"BEGIN { s = s 3; print s }",
       {"ombrixAppendInPlace(g_s, ombrixNumStr((3.0'f64), awkCONVFMT))"}},
      // Several pieces are all evaluated before the variable changes.
      {"BEGIN { s = s \"a\" n; print s }",
       {"block:", "let t_apnd_1 = \"a\"", "let t_apnd_2 = ombrixConv(g_n, awkCONVFMT)",
        "ombrixAppendInPlace(g_s, t_apnd_1)", "ombrixAppendInPlace(g_s, t_apnd_2)"}},
      // A piece that calls a function runs before the target is read.
      {"function f() { t = \"Q\"; return \"r\" } BEGIN { t = t f(); print t }",
       {"ombrixAppendInPlace(g_t, ombrixConv(fn_f(), awkCONVFMT))"}},
      // An element: its key computed once, its address taken once.
      {"BEGIN { a[\"k\"] = a[\"k\"] \",\" v; print a[\"k\"] }",
       {"block:", "let t_sfx_1 = \",\" & ombrixConv(g_v, awkCONVFMT)",
        "let t_key_2 = newAwkValue(\"k\")",
        "ombrixAppendStr(arrElemPtrKV(g_a, t_key_2, ombrixConv(t_key_2, awkCONVFMT))[], "
        "t_sfx_1)"}},
      // A piece calling a function runs before the element is looked up.
      {"function f() { a[1] = \"E\"; return 2 } BEGIN { a[1] = a[1] f(); print a[1] }",
       {"let t_sfx_3 = ombrixConv(fn_f(), awkCONVFMT)", "let t_key_4 = newAwkValue((1.0'f64))"}},
      {"BEGIN { a[i, j] = a[i, j] v; print length(a) }",
       {"let t_sfx_1 = ombrixConv(g_v, awkCONVFMT)",
        "let t_key_2 = (ombrixConv(g_i, awkCONVFMT) & awkSUBSEP & ombrixConv(g_j, awkCONVFMT))",
        "ombrixAppendStr(elemPtr(g_a, t_key_2)[], t_sfx_1)"}},
  };
  for (const LineRow& r : rows) {
    std::vector<std::string> got = bodyLines(r.src);
    size_t at = 0;
    for (const std::string& want : r.lines) {
      while (at < got.size() && got[at] != want) ++at;
      EXPECT_LT(at, got.size()) << r.src << "\n  missing, or out of order: " << want;
    }
  }
}

TEST_F(NimStrings, AppendsLeftToThePlainStore) {
  // Each stays an ordinary store: no append form writes it.
  const std::vector<std::string> rows = {
      "BEGIN { $0 = \"a b\"; NF = NF \"1\"; print NF }",
      "BEGIN { OFS = OFS \"-\"; print 1, 2 }",
      "BEGIN { CONVFMT = CONVFMT \"\"; print CONVFMT }",
      "BEGIN { ARGV[1] = ARGV[1] \"x\"; print ARGV[1] }",
      "BEGIN { ENVIRON[\"x\"] = ENVIRON[\"x\"] \"y\"; print ENVIRON[\"x\"] }",
      // A piece reading the array the element is in.
      "BEGIN { a[k] = a[k] a[j]; print a[k] }",
      "function f(x) { return 1 } BEGIN { a[k] = a[k] f(a); print a[k] }",
      // No concatenation: no append.
      "BEGIN { x = x; print x }",
      // The target is not the leftmost operand.
      "BEGIN { x = \"a\" x; print x }",
  };
  for (const std::string& src : rows) {
    for (const std::string& l : bodyLines(src)) {
      if (l.starts_with("proc ")) continue;
      EXPECT_EQ(l.find("ombrixAppendInPlace("), std::string::npos) << src << "\n  " << l;
      EXPECT_EQ(l.find("ombrixAppendStr("), std::string::npos) << src << "\n  " << l;
      EXPECT_EQ(l.find(".appendStr("), std::string::npos) << src << "\n  " << l;
    }
  }
}

TEST_F(NimStrings, ReowningAppendToALet) {
  dialect = dlDorrik;
  std::vector<std::string> got = bodyLines("BEGIN { let s = \"a\"; s = s \"b\" s; print s }");
  std::vector<std::string> want = {
      "let t_apsfx_1 = \"b\" & ombrixConv(v_ombrix_let_s_1, awkCONVFMT)",
      "if appendNeedsReown(v_ombrix_let_s_1): v_ombrix_let_s_1 = "
      "newAwkValue(ombrixConv(v_ombrix_let_s_1, awkCONVFMT))",
      "v_ombrix_let_s_1.appendStr(t_apsfx_1)"};
  size_t at = 0;
  for (const std::string& w : want) {
    while (at < got.size() && got[at] != w) ++at;
    EXPECT_LT(at, got.size()) << "missing, or out of order: " << w;
  }
}

}  // namespace

}  // namespace ombrix
