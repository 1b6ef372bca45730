// The front-end check driver: POSIX programs pass untouched, the seeded and
// program-level pragmas, the module state of the latest call, and the
// helpers the callers read (raw-arguments pragma, struct types, trait mode);
// a plain program comes out of the shortened run as out of the whole one.
#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/analysis/program_shape.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// parse_entry.hpp cannot be included beside the analysis record for now (two
// different NameSet types in one namespace), so its entry point is declared
// here as that header declares it.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

NodeRef parse(const std::string& src, Dialect d) {
  return parseSourceRaising(src, d, ".", false, "", false);
}

NodeRef pragma(const std::string& name, const std::string& value) {
  return newMacroPragma(name, value, 1, 1);
}

TEST(Prepare, PosixProgramsPassUnchangedWithNoPragmas) {
  for (Dialect d : {dlPosix2018, dlPosix2024}) {
    NodeRef p = newProgram(
        {pragma("types", "strict"), newRule(newPatBegin(1, 1, true), newBlock({}, 1, 1), 1, 1)});
    const std::string before = dumpAst(p);
    PrepareResult r;
    prepareProgram(p.get(), d, "", "", r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.program.get(), p.get());
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.pragmas.empty());
    EXPECT_EQ(dumpAst(p), before);
  }
}

// The tree, the pragmas and the verdict, as text.
std::string preparedText(const std::string& src, Dialect d, bool shortcuts) {
  NodeRef p = parse(src, d);
  analysisShortcuts = shortcuts;
  PrepareResult r;
  prepareProgram(p.get(), d, "prog.awk", "/tmp", r);
  analysisShortcuts = true;
  std::string s = std::to_string(r.ok) + " " + r.error + "\n";
  for (const auto& [k, v] : r.pragmas) s += k + "=" + v + "\n";
  return s + dumpAst(p);
}

TEST(Prepare, PlainProgramsComeOutAsFromEveryCheck) {
  const char* programs[] = {
      "BEGIN { print 1 }",
      "{ print $1, $2 * 2 }",
      "/ab+c/ { print $0 \"!\" } END { print \"done\" }",
      "$3 > 1 { printf \"%s\\n\", $2; next } { print -$1 }",
      "BEGIN { exit 3 }",
      "{ print }",
      "END { print $1 ~ /x/ ? \"y\" : \"n\" }",
      "BEGIN { print 1 + 2 * 3 - -4, 2 ^ 3 % 5, \"a\" \"b\", !0, (1 == 1 && 2 != 3) }",
  };
  // `&` reports its missing overload through the operator check.
  EXPECT_FALSE(isPlainProgram(parse("BEGIN { print 1 & 2 }", dlDorrik).get()));
  // "${X}" names a macro.
  EXPECT_FALSE(isPlainProgram(parse("BEGIN { print \"${X}\" }", dlDorrikin).get()));
  for (Dialect d : {dlCommon2024, dlDorrik, dlDorrikin})
    for (const char* src : programs) {
      ASSERT_TRUE(isPlainProgram(parse(src, d).get())) << src;
      EXPECT_EQ(preparedText(src, d, true), preparedText(src, d, false)) << src << " " << int(d);
    }
}

TEST(Prepare, SeedsTheTypeModeByDialect) {
  struct Case {
    Dialect dialect;
    const char* types;
  };
  const Case cases[] = {{dlCommon2024, "coerce"}, {dlDorrik, "fail"}, {dlDorrikin, "fail"}};
  for (const Case& c : cases) {
    NodeRef p = parse("BEGIN { x = 1 }", c.dialect);
    PrepareResult r;
    prepareProgram(p.get(), c.dialect, "prog.awk", "/tmp", r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pragmas.at("types"), c.types);
    EXPECT_EQ(r.pragmas.count("__types_explicit"), 0u);
  }
}

TEST(Prepare, ProgramPragmasFillTheTableAndLeaveTheTree) {
  NodeRef scoped = pragma("overflow", "wrap");
  NodeRef body = newBlock({scoped, newExprStmt(newVar("x", 1, 1))}, 1, 1);
  NodeRef p = newProgram({pragma("types", "strict"), pragma("args", "raw"),
                          newRule(newPatBegin(1, 1, true), body, 1, 1), newMacroDnl(1, 1)});
  PrepareResult r;
  prepareProgram(p.get(), dlCommon2024, "", "", r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pragmas.at("types"), "strict");
  EXPECT_EQ(r.pragmas.at("__types_explicit"), "1");
  EXPECT_TRUE(hasRawArgsPragma(r.pragmas));
  // A pragma inside a block is scoped to it: gone, and not in the table.
  EXPECT_EQ(r.pragmas.count("overflow"), 0u);
  EXPECT_EQ(dumpAst(p), "(program (rule BEGIN (block x)))");
}

TEST(Prepare, RemembersTheLatestCall) {
  NodeRef first = parse("BEGIN { }", dlPosix2024);
  NodeRef second = parse("BEGIN { }", dlDorrik);
  PrepareResult r;
  prepareProgram(first.get(), dlPosix2024, "", "", r);
  EXPECT_EQ(preparedProgram(), first.get());
  EXPECT_EQ(preparedDialect(), dlPosix2024);
  prepareProgram(second.get(), dlDorrik, "", "", r);
  EXPECT_EQ(preparedProgram(), second.get());
  EXPECT_EQ(preparedDialect(), dlDorrik);
  destroyPrepareResult(r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.program.get(), nullptr);
  EXPECT_TRUE(r.pragmas.empty());
  EXPECT_EQ(preparedProgram(), second.get());
}

TEST(Prepare, RawArgumentsOnlyForExactlyRaw) {
  struct Case {
    const char* value;  // nullptr: no "args" key
    bool raw;
  };
  const Case cases[] = {{"raw", true},   {"RAW", false}, {" raw", false},
                        {"raw ", false}, {"", false},    {nullptr, false}};
  for (const Case& c : cases) {
    PragmaTable t;
    if (c.value) t["args"] = c.value;
    EXPECT_EQ(hasRawArgsPragma(t), c.raw) << (c.value ? c.value : "(missing)");
  }
}

TEST(Prepare, TraitModeFollowsTheTypesPragma) {
  struct Case {
    const char* types;  // nullptr: no "types" key
    bool strict;
    TypeMode mode;
  };
  const Case cases[] = {
      {"coerce", false, TypeMode::coerce}, {"warn", false, TypeMode::warn},
      {"fail", true, TypeMode::fail},      {"strict", true, TypeMode::strict},
      {"loose", false, TypeMode::coerce},  {nullptr, true, TypeMode::fail},
  };
  for (const Case& c : cases) {
    PragmaTable t;
    if (c.types) t["types"] = c.types;
    TraitCheckMode m = traitCheckModeOf(t);
    EXPECT_EQ(m.strict, c.strict) << (c.types ? c.types : "(missing)");
    EXPECT_EQ(m.mode, c.mode) << (c.types ? c.types : "(missing)");
  }
}

TEST(Prepare, StructTypesTakeTheLaterDefinition) {
  TypeExprRef i = newTypeExpr("int", {}, 1, 1);
  TypeExprRef s = newTypeExpr("str", {}, 1, 1);
  NodeRef p = newProgram({newStructDef("P", {"x"}, 1, 1, {i}), newStructDef("Q", {"y"}, 2, 1, {s}),
                          newStructDef("P", {"a", "b"}, 3, 1, {s, i})});
  StructTypes t;
  collectStructTypes(p.get(), t);
  collectStructTypes(nullptr, t);
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(t.at("P").size(), 2u);
  EXPECT_EQ(t.at("P")[0].get(), s.get());
  EXPECT_EQ(t.at("Q")[0].get(), s.get());
}

}  // namespace
}  // namespace ombrix
