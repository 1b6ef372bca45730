// The family's own rows beside its service rows (decompression, temporary
// files, the clock). `_db_exec` and `_db_query` evaluate
// their statement parameters first, then the connection and the SQL;
// `_db_open` and `_db_open_result` settle the mode ("rwc" when absent)
// before the path. `_assert_fail` and `pattern_fire_count` are served here.
#include "interp/builtins/builtins_tempdb.hpp"

#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/data/db.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

enum TempDbSpecial : int32_t {
  tdDbOpen = 1,
  tdDbOpenResult,
  tdDbExec,
  tdDbQuery,
  tdAssertFail,
  tdPatternFireCount,
};

// Built at the first look-up, not relocated and copied at every start:
// a program that calls none of these never builds them.
const auto& tempDbRows() {
  static const NativeRow rows[] = {
      {"_db_open", tdDbOpen},
      {"_db_open_result", tdDbOpenResult},
      {"_db_exec", tdDbExec},
      {"_db_query", tdDbQuery},
      {"_db_last_insert_rowid", rtDbLastInsertRowid},
      {"_db_changes", rtDbChanges},
      {"_db_errmsg", rtDbErrmsg},
      {"_db_errcode", rtDbErrCode},
      {"_db_close", rtDbClose},
      {"_assert_fail", tdAssertFail},
      {"pattern_fire_count", tdPatternFireCount},
  };
  return rows;
}

using DbOpen = AwkValue (*)(const AwkValue&, const AwkValue&);
using DbRun = AwkValue (*)(const AwkValue&, const AwkValue&, const std::vector<AwkValue>&);

AwkValue runDbOpen(Interp& in, Node* call, DbOpen open) {
  AwkValue mode = call->callArgs().size() < 2 ? newAwkValue("rwc") : builtinArgValue(in, call, 1);
  return open(builtinArgValue(in, call, 0), mode);
}

AwkValue runDbStatement(Interp& in, Node* call, DbRun run) {
  const size_t n = call->callArgs().size();
  std::vector<AwkValue> params;
  if (n > 2) {
    params.reserve(n - 2);
    for (size_t i = 2; i < n; ++i) params.push_back(builtinArgValue(in, call, i));
  }
  AwkValue db = builtinArgValue(in, call, 0);
  AwkValue sql = builtinArgValue(in, call, 1);
  return run(db, sql, params);
}

[[noreturn]] void raiseAssertFail(Interp& in, Node* call) {
  throw ValueError(assertFailureText(evalStr(in, builtinArg(call, 0)).view()));
}

}  // namespace

int32_t tempDbBuiltinOp(std::string_view name) {
  return familyRowIndex(tempDbRows(), sfTempDb, name);
}

void runTempDbBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  if (size_t(op) >= std::size(tempDbRows()))
    return runServiceRow(in, call, serviceRows(sfTempDb)[op - std::size(tempDbRows())], result);
  const NativeRow& r = tempDbRows()[op];
  if (runNativeRow(in, call, r, result)) return;
  switch (r.code) {
    case tdDbOpen:
      result = runDbOpen(in, call, rtDbOpen);
      return;
    case tdDbOpenResult:
      result = runDbOpen(in, call, rtDbOpenResult);
      return;
    case tdDbExec:
      result = runDbStatement(in, call, rtDbExec);
      return;
    case tdDbQuery:
      result = runDbStatement(in, call, rtDbQuery);
      return;
    case tdAssertFail:
      raiseAssertFail(in, call);
    case tdPatternFireCount: {
      AwkValue name = builtinArgValue(in, call, 0);
      const int64_t* count = in.patternFireCounts.find(toStr(name).view());
      result = newAwkValueNum(count ? double(*count) : 0.0);
      return;
    }
  }
}

}  // namespace ombrix
