// The database entries of compiled programs: SQLite connections opened,
// statements run and queried with their parameters given as an array of
// value handles, and the change counts, row ids and errors read back.
#include <vector>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/data/db.hpp"

using namespace ombrix;

namespace {

using DbOpen = AwkValue (*)(const AwkValue&, const AwkValue&);
using DbRun = AwkValue (*)(const AwkValue&, const AwkValue&, const std::vector<AwkValue>&);
using DbRead = AwkValue (*)(const AwkValue&);

// An absent mode opens read-write and creates a missing file.
int openDb(int path, int mode, DbOpen open) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue p = abiValueAt(s, path);
    AwkValue m = mode < 0 ? newAwkValue("rwc") : abiValueAt(s, mode);
    return abiPushValue(s, open(p, m));
  });
}

// The parameters are checked and copied before the connection is looked
// at: a bad one leaves the database untouched.
AwkValue runStatement(AbiState& s, int db, int sql, const int* params, int n, DbRun run) {
  std::vector<AwkValue> ps = abiValuesOf(s, params, n);
  const AwkValue& d = abiValueAt(s, db);
  const AwkValue& q = abiValueAt(s, sql);
  return run(d, q, ps);
}

double readNumber(int db, DbRead read) {
  return abiGuard(0.0, [&](AbiState& s) { return abiNumberOf(read(abiValueAt(s, db))); });
}

}  // namespace

extern "C" {

int ombrix_db_open_vh(int path, int mode) { return openDb(path, mode, rtDbOpen); }

int ombrix_db_open_result_vh(int path, int mode) { return openDb(path, mode, rtDbOpenResult); }

double ombrix_db_close_vh(int db) { return readNumber(db, rtDbClose); }

double ombrix_db_exec_vh(int db, int sql, const int* params, int n) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumberOf(runStatement(s, db, sql, params, n, rtDbExec)); });
}

int ombrix_db_query_vh(int db, int sql, const int* params, int n) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, runStatement(s, db, sql, params, n, rtDbQuery));
  });
}

double ombrix_db_last_insert_rowid_vh(int db) { return readNumber(db, rtDbLastInsertRowid); }

double ombrix_db_changes_vh(int db) { return readNumber(db, rtDbChanges); }

int ombrix_db_errmsg_vh(int db) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, rtDbErrmsg(abiValueAt(s, db))); });
}

double ombrix_db_errcode_vh(int db) { return readNumber(db, rtDbErrCode); }

}  // extern "C"
