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
      // An element: its key computed once, its address taken once.
      {"BEGIN { a[\"k\"] = a[\"k\"] \",\" v; print a[\"k\"] }",
       {"block:", "let t_sfx_1 = \",\" & ombrixConv(g_v, awkCONVFMT)",
        "let t_key_2 = newAwkValue(\"k\")",
        "ombrixAppendStr(arrElemPtrKV(g_a, t_key_2, ombrixConv(t_key_2, awkCONVFMT))[], "
        "t_sfx_1)"}},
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
      // A piece that calls a function or stores: the target is read first.
      "function f() { t = \"Q\"; return \"r\" } BEGIN { t = t f(); print t }",
      "function f() { a[1] = \"E\"; return 2 } BEGIN { a[1] = a[1] f(); print a[1] }",
      "BEGIN { s = \"a\"; s = s (s = \"b\"); print s }",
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

// `t = t x` into a special variable or an element whose piece may call a
// function or store: the target is read before the piece runs, as other
// AWKs evaluate a concatenation, so what the piece stored there is
// overwritten. Each row: the fragments in the order the module must hold
// them.
TEST_F(NimStrings, AppendsReadTheTargetBeforeStoringPieces) {
  struct Row {
    Dialect dialect;
    std::string src;
    std::vector<std::string> inOrder;
  };
  const std::vector<Row> rows = {
      {dlCommon2024,
       "function h() { OFS = \"Q\"; return \"r\" } BEGIN { OFS = \"a\"; OFS = OFS h(); "
       "print OFS }",
       {"awkOFS", "fn_h()"}},
      {dlCommon2024,
       "function h() { FS = \":\"; return \"r\" } BEGIN { print (FS = FS h()) }",
       {"awkFS", "fn_h()"}},
      {dlCommon2024,
       "function f() { a[1] = \"E\"; return \"s\" } BEGIN { print (a[1] = a[1] f()) }",
       {"arrGet(g_a", "fn_f()"}},
      {dlCommon2024,
       "function e() { ENVIRON[\"Q\"] = \"F\"; return \"n\" } BEGIN { ENVIRON[\"Q\"] = "
       "ENVIRON[\"Q\"] e(); print ENVIRON[\"Q\"] }",
       {"ENVIRON", "fn_e()"}},
      // A collection's element: its key, then its value, then the call.
      {dlDorrik,
       "function dd(alias x: Dict[str, str]) { x[\"k\"] = \"D\"; k = \"j\"; return \"d\" } "
       "BEGIN { k = \"k\"; let d: Dict[str, str] = {\"k\": \"y\"}; d[k] = d[k] dd(d); "
       "print d[k] }",
       {"g_k", "fn_dd("}},
  };
  for (const Row& r : rows) {
    dialect = r.dialect;
    std::string text = generate(r.src);
    size_t at = 0;
    for (const std::string& want : r.inOrder) {
      size_t found = text.find(want, at);
      EXPECT_NE(found, std::string::npos)
          << r.src << "\n  missing, or out of order: " << want << "\n"
          << text;
      if (found != std::string::npos) at = found + want.size();
    }
  }
}

// What a statement's text holds: whole lines in order, fragments anywhere,
// and fragments it must not hold.
struct TextRow {
  std::string src;
  std::vector<std::string> lines;
  std::vector<std::string> has;
  std::vector<std::string> hasNot;
};

class NimStringTexts : public NimStrings {
 protected:
  void check(const std::vector<TextRow>& rows) {
    for (const TextRow& r : rows) {
      std::vector<std::string> got = bodyLines(r.src);
      size_t at = 0;
      for (const std::string& want : r.lines) {
        while (at < got.size() && got[at] != want) ++at;
        EXPECT_LT(at, got.size()) << r.src << "\n  missing, or out of order: " << want;
      }
      std::string text = generate(r.src);
      for (const std::string& f : r.has)
        EXPECT_NE(text.find(f), std::string::npos) << r.src << "\n  lacks: " << f;
      for (const std::string& f : r.hasNot)
        EXPECT_EQ(text.find(f), std::string::npos) << r.src << "\n  holds: " << f;
    }
  }
};

TEST_F(NimStringTexts, ConcatenationChains) {
  const std::string abc =
      "(ombrixConv(g_a, awkCONVFMT) & ombrixConv(g_b, awkCONVFMT) & ombrixConv(g_c, awkCONVFMT))";
  check({
      // Nested either way, one chain of the operands in source order.
      {"BEGIN { x = a b c; print x }", {"g_x = newAwkValue(" + abc + ")"}, {}, {}},
      {"BEGIN { x = a (b c); print x }", {"g_x = newAwkValue(" + abc + ")"}, {}, {}},
      // A number in its CONVFMT text; neighbouring literals as one.
      {"BEGIN { x = a 1 \"p\" \"q\"; print x }",
       {"g_x = newAwkValue((ombrixConv(g_a, awkCONVFMT) & ombrixNumStr((1.0'f64), awkCONVFMT) & "
        "\"pq\"))"},
       {},
       {}},
  });
}

TEST_F(NimStringTexts, PrintShapes) {
  check({
      // One item to standard output: the item and ORS written apart, a
      // number under OFMT.
      {"BEGIN { print x }",
       {"ombrixWrite(ombrixConv(g_x, awkOFMT))", "ombrixWrite(awkORS)"},
       {},
       {}},
      {"BEGIN { print 2 }",
       {"ombrixWrite(ombrixNumStr((2.0'f64), awkOFMT))", "ombrixWrite(awkORS)"},
       {},
       {}},
      {"BEGIN { print }", {"ombrixPrintRecord()"}, {}, {}},
      // Several items: one string, one write.
      {"BEGIN { print a, b }",
       {"ombrixWrite((ombrixConv(g_a, awkOFMT) & awkOFS & ombrixConv(g_b, awkOFMT) & awkORS))"},
       {},
       {}},
      // substr alone: one call, no separate ORS write.
      {"BEGIN { print substr(s, 3) }",
       {"ombrixPrintSubstrBoxed(g_s, (3.0'f64), 0.0, false, awkORS)"},
       {},
       {"ombrixWrite(awkORS)"}},
      {"BEGIN { print substr(\"ab\" s, 2, n) }",
       {"ombrixPrintSubstrPlain((\"ab\" & ombrixConv(g_s, awkCONVFMT)), (2.0'f64), toNum(g_n), "
        "true, awkORS)"},
       {},
       {}},
      // Bounds with effects keep the ordinary call's order.
      {"BEGIN { print substr(s, i++) }", {}, {"awkSubstr("}, {"ombrixPrintSubstr"}},
      // Redirections: the text is made first, then the destination.
      {"BEGIN { print > \"f\" }",
       {"(let t_out_1 = (toStr(ombrixGetField(0.0)) & awkORS); awkRedirWrite(1, \"f\", t_out_1))"},
       {},
       {}},
      {"BEGIN { print x >> \"f\" }",
       {"(let t_out_1 = (ombrixConv(g_x, awkOFMT) & awkORS); awkRedirWrite(2, \"f\", t_out_1))"},
       {},
       {}},
      {"BEGIN { print substr(s, 3) | \"cat\" }",
       {},
       {"awkRedirWrite(3, \"cat\", t_out_"},
       {"ombrixPrintSubstr"}},
  });
}

TEST_F(NimStringTexts, PrintfForms) {
  check({
      // A literal format to standard output: the values in order, the whole
      // text formatted and written by the runtime.
      {"BEGIN { printf \"%%\" }", {"printf.writeFormatted(\"%%\", newSeq[AwkValue]())"}, {}, {}},
      {"BEGIN { printf \"%5.2f:%s\\n\", x, y }",
       {"printf.writeFormatted(\"%5.2f:%s\\x0A\", [g_x, g_y])"},
       {},
       {"awkSprintf", "printf.format"}},
      // Redirected, each conversion is made apart and the text joined.
      {"BEGIN { printf \"%%\" > \"f\" }", {}, {"(let t_out_1 = (\"%\"); awkRedirWrite("}, {}},
      {"BEGIN { printf \"%5.2f:%s\\n\", x, y > \"f\" }",
       {},
       {"(let t_pfa_1 = g_x; let t_pfa_2 = g_y; (printf.formatOneFloat(\"%*.*f\", "
        "toNum(t_pfa_1), 5, 2) & \":\" & printf.formatOneString(\"%s\", toStr(t_pfa_2), "
        "printf.NoArg, printf.NoArg) & \"\\x0A\"))"},
       {"awkSprintf"}},
      // A star width takes the first value, the conversion the second; an
      // integer conversion reads the value itself.
      {"BEGIN { printf \"%-*d\", w, n > \"f\" }",
       {},
       {"printf.formatOneInt(\"%-*lld\", printf.intConvArg(t_pfa_2, 'd'), "
        "printf.starWidth(toNum(t_pfa_1)), printf.NoArg)"},
       {"awkSprintf"}},
      {"BEGIN { printf \"%.*s|%c\", p, s, c > \"f\" }",
       {},
       {"printf.formatOneString(\"%.*s\", toStr(t_pfa_2), printf.NoArg, "
        "printf.starPrec(toNum(t_pfa_1)))",
        "printf.formatOneChar(t_pfa_3, \"\", printf.NoArg)"},
       {}},
      // Values past the format's needs still run.
      {"BEGIN { printf \"%s\", a, b }", {}, {"printf.writeFormatted(\"%s\", [g_a, g_b])"}, {}},
      {"BEGIN { printf \"%s\", a, b > \"f\" }", {}, {"let t_pfa_2 = g_b"}, {}},
      // The run-time formatter: a format in a variable, too few values.
      {"BEGIN { printf f, 1 }", {}, {"awkSprintf(t_fmt_"}, {"printf.format"}},
      {"BEGIN { printf \"%d %d\", 1 }", {}, {"awkSprintf(t_fmt_"}, {"printf.format"}},
      // A letter that is no conversion is text, as the parser reads it.
      {"BEGIN { printf \"%a\", 1 > \"f\" }",
       {},
       {"(let t_pfa_1 = newAwkValue((1.0'f64)); (\"%a\"))"},
       {"awkSprintf"}},
      // %c alone: a number's code, or a value's first character, written
      // directly; redirected, the inline form.
      {"BEGIN { printf \"%c\", 65 }", {"printf.writeCharCode((65.0'f64))"}, {}, {}},
      {"BEGIN { printf \"%c\", s }", {"printf.writeOneCharDirect(g_s)"}, {}, {}},
      {"BEGIN { printf \"%c\", 65 > \"f\" }",
       {},
       {"printf.formatOneChar(t_pfa_", "awkRedirWrite(1, \"f\", t_out_"},
       {"writeCharCode"}},
  });
}

}  // namespace

}  // namespace ombrix
