// The database built-ins over a real SQLite file: open modes, exec counts,
// parameter binding by value kind, rows and their exact integers, the
// invalid-handle answers, and the mended multi-statement and failed-query
// behaviour.
#include "runtime/data/db.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/system/tempfiles.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {
namespace {

using Params = std::vector<AwkValue>;

AwkValue S(const std::string& s) { return newAwkValue(std::string_view(s)); }
double num(const AwkValue& v) { return toNum(v); }
std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

struct DbTest : ::testing::Test {
  std::string root;
  AwkValue db;
  void SetUp() override {
    initCollectionsModule();
    initStructModule();
    initBytesModule();
    char tmpl[] = "/tmp/ombrix-db-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    db = rtDbOpen(S(at("t.db")), S(""));
    ASSERT_EQ(text(db).rfind("sqlite3#", 0), 0u);
  }
  void TearDown() override {
    rtDbClose(db);
    ombrix_tempfile_remove(root.c_str());
  }
  std::string at(const std::string& name) const { return root + "/" + name; }
  double exec(const std::string& sql, const Params& p = {}) { return num(rtDbExec(db, S(sql), p)); }
  std::string query(const std::string& sql, const Params& p = {}) {
    return text(rtDbQuery(db, S(sql), p));
  }
};

TEST_F(DbTest, OpenModes) {
  EXPECT_EQ(text(rtDbOpen(S(at("none.db")), S("rw"))), "");
  EXPECT_NE(::access(at("none.db").c_str(), F_OK), 0);
  AwkValue made = rtDbOpen(S(at("made.db")), S("rwc"));
  EXPECT_NE(text(made), "");
  EXPECT_EQ(::access(at("made.db").c_str(), F_OK), 0);
  EXPECT_EQ(num(rtDbClose(made)), 0);
  EXPECT_EQ(text(rtDbOpen(S(at("missing/dir/x.db")), S(""))), "");
  AwkValue r = rtDbOpenResult(S(at("missing/dir/x.db")), S(""));
  ASSERT_EQ(std::string(structTypeName(r).view()), "Err");
  AwkValue e = structGetField(r, "error");
  EXPECT_EQ(std::string(structTypeName(e).view()), "DbError");
  EXPECT_EQ(text(structGetField(e, "code")), "SQLITE_CANTOPEN");
  EXPECT_EQ(text(structGetField(e, "sql")), "");
  AwkValue ok = rtDbOpenResult(S(at("made.db")), S("r"));
  ASSERT_EQ(std::string(structTypeName(ok).view()), "Ok");
  // Every operation takes the Ok wrapping a handle too.
  EXPECT_EQ(query("SELECT 1 AS one"), "[{\"one\": 1}]");
  EXPECT_EQ(text(rtDbQuery(ok, S("SELECT 2 AS two"), {})), "[{\"two\": 2}]");
  EXPECT_EQ(num(rtDbClose(ok)), 0);
}

// A path spelled as a URI opens the plain file of that name in the current
// directory, never what the URI's query would say.
TEST_F(DbTest, UriSpellingsNameAPlainFile) {
  std::string cwd(4096, '\0');
  ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
  ASSERT_EQ(::chdir(root.c_str()), 0);
  AwkValue u = rtDbOpen(S("file:elsewhere.db?mode=memory"), S(""));
  EXPECT_NE(text(u), "");
  EXPECT_EQ(num(rtDbExec(u, S("CREATE TABLE z(v)"), {})), 0);
  rtDbClose(u);
  EXPECT_EQ(::access("file:elsewhere.db?mode=memory", F_OK), 0);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST_F(DbTest, ExecCountsOnlyWhatTheStatementChanged) {
  EXPECT_EQ(exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v)"), 0);
  EXPECT_EQ(exec("INSERT INTO t(v) VALUES(?)", {S("a")}), 1);
  EXPECT_EQ(num(rtDbChanges(db)), 1);
  EXPECT_EQ(num(rtDbLastInsertRowid(db)), 1);
  EXPECT_EQ(exec("SELECT * FROM t"), 0);
  EXPECT_EQ(exec("INSERT INTO t(v) VALUES(1); INSERT INTO t(v) VALUES(2)"), 1);
  EXPECT_EQ(query("SELECT count(*) AS n FROM t"), "[{\"n\": 3}]");
  EXPECT_EQ(exec("INSERT INTO nowhere VALUES(1)"), -1);
  EXPECT_NE(text(rtDbErrmsg(db)).find("no such table"), std::string::npos);
  EXPECT_EQ(num(rtDbErrCode(db)), 1);
}

// With parameters in play every statement of the text runs (running only the
// first and answering success would silently drop the rest).
TEST_F(DbTest, ExecWithParametersRunsEveryStatement) {
  exec("CREATE TABLE t(v)");
  exec("CREATE TABLE u(v)");
  EXPECT_EQ(exec("INSERT INTO t VALUES(?); INSERT INTO u VALUES(?)", {S("x")}), 1);
  EXPECT_EQ(query("SELECT v FROM t UNION ALL SELECT v FROM u"), "[{\"v\": \"x\"}, {\"v\": \"x\"}]");
  EXPECT_EQ(exec("INSERT INTO t VALUES(?); INSERT INTO nowhere VALUES(?)", {S("y")}), -1);
  EXPECT_EQ(exec("INSERT INTO t VALUES(?)"), 1);  // no value: NULL
  EXPECT_EQ(query("SELECT count(*) AS n FROM t WHERE v IS NULL"), "[{\"n\": 1}]");
}

TEST_F(DbTest, ParametersBindByKind) {
  exec("CREATE TABLE p(v)");
  AwkValue fromInput = newAwkValueFromField("007");
  const Params values[] = {
      {newAwkValue("007")},
      {fromInput},
      {newAwkValueNum(2.5)},
      {newAwkValueNum(9223372036854775808.0)},
      {awkSome(newAwkValue(int64_t(5)))},
      {awkNone()},
      {newBytesValue(std::string_view("\x01\x02", 2))},
  };
  for (const Params& p : values) exec("INSERT INTO p VALUES(?)", p);
  EXPECT_EQ(
      query("SELECT typeof(v) AS t, quote(v) AS q FROM p ORDER BY rowid"),
      "[{\"t\": \"text\", \"q\": \"'007'\"}, {\"t\": \"integer\", \"q\": \"7\"}, "
      "{\"t\": \"real\", \"q\": \"2.5\"}, {\"t\": \"real\", \"q\": \"9.2233720368547758078e+18\"}, "
      "{\"t\": \"integer\", \"q\": \"5\"}, {\"t\": \"null\", \"q\": \"NULL\"}, "
      "{\"t\": \"blob\", \"q\": \"X'0102'\"}]");
}

TEST_F(DbTest, IntegersKeepEveryDigit) {
  exec("CREATE TABLE n(v INTEGER)");
  exec("INSERT INTO n VALUES(?)", {newAwkValue(int64_t(9007199254740993))});
  exec("INSERT INTO n VALUES(?)", {newAwkValueFromField("9007199254740995")});
  exec("INSERT INTO n VALUES(9007199254740997)");
  EXPECT_EQ(query("SELECT v FROM n ORDER BY v"),
            "[{\"v\": 9007199254740993}, {\"v\": 9007199254740995}, {\"v\": 9007199254740997}]");
}

TEST_F(DbTest, DictionaryAndListParameters) {
  exec("CREATE TABLE k(id, name)");
  exec("INSERT INTO k VALUES(1, 'one')");
  exec("INSERT INTO k VALUES(2, 'two')");
  AwkValue key = newAwkValue("id");
  AwkValue two = newAwkValue(int64_t(2));
  AwkValue dict = awkValueDict(&key, 1, &two, 1);
  for (const char* sql : {"SELECT name FROM k WHERE id = :id", "SELECT name FROM k WHERE id = $id",
                          "SELECT name FROM k WHERE id = @id"})
    EXPECT_EQ(query(sql, {dict}), "[{\"name\": \"two\"}]") << sql;
  AwkValue items[] = {newAwkValue(int64_t(1)), newAwkValue("one")};
  EXPECT_EQ(query("SELECT id FROM k WHERE id = ? AND name = ?", {awkValueList(items, 2)}),
            "[{\"id\": 1}]");
}

TEST_F(DbTest, QueryRowsNullsAndTheFirstStatementOnly) {
  exec("CREATE TABLE r(a, b)");
  exec("INSERT INTO r VALUES(1, NULL)");
  EXPECT_EQ(query("SELECT a, b, 1.5 AS c, 'x' AS a FROM r"),
            "[{\"a\": \"x\", \"b\": None{}, \"c\": 1.5}]");
  EXPECT_EQ(query("SELECT a FROM r; SELECT 99 AS z"), "[{\"a\": 1}]");
  EXPECT_EQ(query("SELECT nonsense FROM"), "[]");
}

// A query whose step fails part-way answers as a failed query, not with the
// rows read before the failure.
TEST_F(DbTest, AQueryThatFailsPartWayIsAFailure) {
  exec("CREATE TABLE f(x)");
  for (int i = 1; i <= 4; ++i) exec("INSERT INTO f VALUES(?)", {newAwkValue(int64_t(i))});
  EXPECT_EQ(query("SELECT CASE WHEN x = 3 THEN abs(-9223372036854775808) ELSE x END AS y "
                  "FROM f ORDER BY x"),
            "[]");
  EXPECT_NE(text(rtDbErrmsg(db)).find("integer overflow"), std::string::npos);
}

TEST_F(DbTest, InvalidHandlesAnswerWithoutRaising) {
  const AwkValue bad[] = {S("file#1"), S("sqlite3#999999"), S("sqlite3"), newAwkValue(int64_t(3))};
  for (const AwkValue& h : bad) {
    EXPECT_EQ(num(rtDbExec(h, S("SELECT 1"), {})), -1);
    EXPECT_EQ(text(rtDbQuery(h, S("SELECT 1"), {})), "[]");
    EXPECT_EQ(num(rtDbClose(h)), -1);
    EXPECT_EQ(num(rtDbLastInsertRowid(h)), 0);
    EXPECT_EQ(num(rtDbChanges(h)), 0);
    EXPECT_EQ(num(rtDbErrCode(h)), 0);
    EXPECT_EQ(text(rtDbErrmsg(h)), "");
  }
  AwkValue other = rtDbOpen(S(":memory:"), S(""));
  EXPECT_EQ(num(rtDbClose(other)), 0);
  EXPECT_EQ(num(rtDbExec(other, S("SELECT 1"), {})), -1);
}

}  // namespace
}  // namespace ombrix
