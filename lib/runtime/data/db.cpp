// The value layer of the database built-ins. Connections are resolved from
// their handles under a shared lock that _db_close takes exclusively, so a
// connection closed on one thread is never used after free on another.
#include "runtime/data/db.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/data/db_sqlite.hpp"
#include "runtime/ffi/foreign_handles.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

// Opens, runs and closes SQLite connections for programs that hold them as handles. An open checks
// the fs grant before it touches the file; later calls take the lock, resolve the handle to a
// connection and keep the lock until they are done with it. Parameters go from values into
// prepared statements, and result rows come back as dictionaries keyed by column name. A handle
// that does not resolve gives a plain failure value, as the exception is caught here.
constexpr const char* kDbType = "sqlite3";
constexpr int kRow = 100;
constexpr int kDone = 101;

// Held shared by each call that uses a connection and exclusively by rtDbClose. A resolved sqlite3
// pointer is valid only while the lock is held. The open functions need no lock, since no other
// thread knows their handle yet.
std::shared_mutex gDbLock;

AwkValue num(int64_t n) { return newAwkValue(n); }

// Text other than "r" and "rw", the empty string included, selects 6.
int openMode(const AwkValue& mode) {
  Str m = toStr(mode);
  if (m.view() == "r") return 1;
  if (m.view() == "rw") return 2;
  return 6;
}

// A file-backed database needs the fs grant for its path; the in-memory and
// temporary ones need the grant alone.
void requireDbPath(const std::string& p) {
  if (p.empty() || p == ":memory:")
    capabilityRequire(capFs, "fs");
  else
    capabilityRequirePath(capFs, "fs", p);
}

// The name SQLite is given for a program's path. This SQLite reads a name
// that begins with "file:" as a URI, whose query part can change the file
// and how it is opened, past the fs grant's check of the path: such a path
// names the plain relative file it spells.
std::string sqliteFileName(const std::string& p) { return p.rfind("file:", 0) == 0 ? "./" + p : p; }

// Lets the Ok struct from rtDbOpenResult be used directly where a handle is expected. Other values
// pass unchanged.
AwkValue unwrapHandleVal(const AwkValue& v) {
  if (v.extKind == vekStruct && structTypeName(v).view() == "Ok") return structGetField(v, "value");
  return v;
}

// The caller must already hold gDbLock and must catch AwkFfiError.
sqlite3* resolveDb(const AwkValue& v) {
  return static_cast<sqlite3*>(ffiResolveHandle(kDbType, unwrapHandleVal(v)));
}

AwkValue makeDbError(const std::string& message, std::string_view code, int64_t ext,
                     std::string_view sql) {
  // The names pair with vals by position, so both arrays must change together.
  static const Str kNames[] = {Str(std::string_view("message")), Str(std::string_view("code")),
                               Str(std::string_view("extended_code")),
                               Str(std::string_view("sql"))};
  AwkValue vals[] = {newAwkValue(std::string_view(message)), newAwkValue(code), num(ext),
                     newAwkValue(sql)};
  return newStructValue("DbError", kNames, 4, vals, 4);
}

AwkValue makeErrDb(const std::string& message, std::string_view code, int64_t ext,
                   std::string_view sql) {
  return awkErr(makeDbError(message, code, ext, sql));
}

AwkValue makeOkDb(const AwkValue& v) { return awkOk(v); }

// An exact 64-bit integer written as plain decimal digits, so a value such as
// 9007199254740993 keeps every digit that its float form would lose.
bool exactInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be digits: "12abc" stops at the "a" and is refused, and so is a number
  // outside the 64-bit range.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Binds one value at a 1-based index, choosing the SQL type from the kind of value. Bytes, structs
// and collections are settled first; what is left is a scalar that is either text or a number.
void bindParam(sqlite3_stmt* st, int idx, const AwkValue& v) {
  if (v.extKind == vekBytes && v.extRef) {
    const DorrikinBytes& b = requireBytesView(v);
    ombrix_sqlite_bind_blob(st, idx, b.len ? b.begin() : nullptr, b.len);
    return;
  }
  if (v.extKind == vekStruct) {
    Str name = structTypeName(v);
    if (name.view() == "None") {
      ombrix_sqlite_bind_null(st, idx);
    } else if (name.view() == "Some") {
      // Some(x) binds as x itself, at whatever depth it is wrapped.
      bindParam(st, idx, structGetField(v, "value"));
    } else {
      Str s = toStr(v);
      ombrix_sqlite_bind_text(st, idx, s.view().data(), int64_t(s.view().size()));
    }
    return;
  }
  // Neither kind has a scalar form to bind, so the parameter becomes the integer 0.
  if (v.extKind == vekCollection || v.extKind == vekCallable) {
    ombrix_sqlite_bind_int64(st, idx, 0);
    return;
  }
  // Classification works on a copy, because v is const.
  AwkValue c = v;
  classifyValue(c);
  if (c.flags & flagIsStr) {
    Str s = toStr(c);
    ombrix_sqlite_bind_text(st, idx, s.view().data(), int64_t(s.view().size()));
    return;
  }
  int64_t exact = 0;
  // Tried before the conversion to double, which has only 53 bits of precision.
  if ((c.flags & flagStrValid) && exactInt(c.strVal.view(), exact)) {
    ombrix_sqlite_bind_int64(st, idx, exact);
    return;
  }
  double x = toNum(c);
  // Whole numbers bind as integers: 3.0 becomes 3, while 2.5 stays a double. The strict limit of
  // 2^63 keeps the cast within int64_t, and NaN and the infinities fail the first test.
  if (std::fabs(x) < 9223372036854775808.0 && x == std::trunc(x))
    ombrix_sqlite_bind_int64(st, idx, int64_t(x));
  else
    ombrix_sqlite_bind_double(st, idx, x);
}

void bindElement(sqlite3_stmt* st, int idx, const CollectionVal& cv) {
  if (cv.kind == cvkScalar)
    bindParam(st, idx, cv.scalarVal);
  else
    ombrix_sqlite_bind_int64(st, idx, 0);  // a nested collection has no text
}

// A single collection supplies all the parameters: a dictionary by name, a list by position.
// Otherwise the values bind in order, and a collection among several values counts as one
// parameter, bound as 0.
void bindAllParams(sqlite3_stmt* st, const std::vector<AwkValue>& params) {
  if (params.size() == 1 && params[0].extKind == vekCollection) {
    DorrikinCollection* c = heldCollection(params[0]);
    if (c == nullptr) return;
    if (c->kind == ckDict) {
      // Has to come before the loop, which reads dictData directly.
      ensureDictDataSynced(c);
      for (const auto& e : c->dict().dictData) {
        std::string key(e.key.view());
        int idx = ombrix_sqlite_bind_param_index(st, key.c_str());
        // SQLite's parameter names include their prefix, so a bare key "id" is tried as ":id",
        // "$id" and then "@id". The first match wins, and a key that already has a prefix is
        // looked up only as it stands.
        if (idx == 0 && !key.empty() && key[0] != ':' && key[0] != '@' && key[0] != '$') {
          for (const char* prefix : {":", "$", "@"}) {
            idx = ombrix_sqlite_bind_param_index(st, (prefix + key).c_str());
            if (idx != 0) break;
          }
        }
        // Index 0 means the statement has no such parameter; the key is skipped.
        if (idx != 0) bindElement(st, idx, e.value);
      }
    } else if (c->kind == ckList) {
      ElementSeq seq = elementSequence(params[0]);
      // SQLite numbers parameters from 1, so element 0 goes to index 1.
      for (size_t i = 0; i < seq.size(); ++i) bindElement(st, int(i + 1), seq[i]);
    }
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) bindParam(st, int(i + 1), params[i]);
}

// Copies the current row into a new dictionary. It must run between the step that produced the row
// and the next one, since SQLite's text and blob pointers last only that long.
AwkValue extractRow(sqlite3_stmt* st) {
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(32);
  int n = ombrix_sqlite_column_count(st);
  for (int i = 0; i < n; ++i) {
    AwkValue v;
    switch (ombrix_sqlite_column_type(st, i)) {
      case 1:
        v = newAwkValue(ombrix_sqlite_column_int64(st, i));
        break;
      case 2:
        v = newAwkValueNum(ombrix_sqlite_column_double(st, i));
        break;
      case 3: {
        int len = 0;
        const char* t = ombrix_sqlite_column_text(st, i, &len);
        v = newAwkValue(std::string_view(t, size_t(len)));
        break;
      }
      case 4: {
        int len = 0;
        const void* b = ombrix_sqlite_column_blob(st, i, &len);
        // SQLite returns a null pointer for a zero-length blob, which becomes empty bytes.
        v = newBytesValue(std::string_view(static_cast<const char*>(b), b ? size_t(len) : 0));
        break;
      }
      default:
        // NULL reads back as None, the same value that bindParam turns into NULL.
        v = awkNone();
        break;
    }
    m.put(Str(std::string_view(ombrix_sqlite_column_name(st, i))),
          CollectionVal::ofScalar(std::move(v)));
  }
  cowInitializeCollection(c.get());
  return newAwkValue(c.get());
}

// SQLite's change count keeps its old value after a statement that changes no rows. If an INSERT
// added 3 rows and a CREATE TABLE follows, the count still says 3, but the total has not moved, so
// the answer is 0. After several statements the count is that of the last one that changed data,
// not the sum.
int64_t execAffected(sqlite3* db, int64_t totalBefore) {
  return ombrix_sqlite_total_changes(db) != totalBefore ? ombrix_sqlite_changes(db) : 0;
}

// True when no further statement starts in the range: "; -- done" gives true, "; SELECT 1" gives
// false. An empty range is true.
bool onlySpaceOrComments(const char* p, const char* end) {
  // SQLite's own tail after the last statement: blanks and comments only.
  while (p < end) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v' ||
        *p == ';') {
      ++p;
    } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
      while (p < end && *p != '\n') ++p;
    } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
      const char* close = nullptr;
      for (const char* q = p + 2; q + 1 < end; ++q)
        if (q[0] == '*' && q[1] == '/') {
          close = q;
          break;
        }
      // An unclosed block comment runs to the end of the text, as it does for SQLite.
      if (close == nullptr) return true;
      p = close + 2;
    } else {
      return false;
    }
  }
  return true;
}

// Runs every statement of the text in order, each bound with the parameter
// values; false at the first statement that fails to prepare or run. (Running
// only the first one and answering success would drop the rest unseen.)
bool execEachStatement(sqlite3* db, const std::string& sql, const std::vector<AwkValue>& params) {
  const char* p = sql.c_str();
  const char* end = p + sql.size();
  // Each pass prepares the statement at p and moves p to the tail SQLite reports.
  while (p < end && !onlySpaceOrComments(p, end)) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = ombrix_sqlite_prepare_next(db, p, int(end - p), &st, &tail);
    if (rc != 0) {
      ombrix_sqlite_finalize(st);
      return false;
    }
    if (st != nullptr) {
      // Each statement binds from the start of the same parameters: with the single value 5, both
      // "INSERT INTO t VALUES(?)" and a following "UPDATE t SET a=?" receive 5.
      if (ombrix_sqlite_bind_param_count(st) > 0) bindAllParams(st, params);
      int s;
      // Rows are stepped over and dropped, so that the statement runs to its end.
      do s = ombrix_sqlite_step(st);
      while (s == kRow);
      ombrix_sqlite_finalize(st);
      // Statements before the failing one have already run; nothing is rolled back here.
      if (s != kDone) return false;
    }
    // Without progress in the text the loop would not end.
    if (tail == nullptr || tail <= p) break;
    p = tail;
  }
  return true;
}

}  // namespace

// Answers a handle, or "" for a failure, with no reason given; rtDbOpenResult reports one. The
// grant is required before the file is opened.
AwkValue rtDbOpen(const AwkValue& path, const AwkValue& mode) {
  std::string p(toStr(path).view());
  int m = openMode(mode);
  requireDbPath(p);
  // The C string would end at the NUL, so SQLite would open a shorter path than the one the grant
  // was checked for.
  if (p.find('\0') != std::string::npos) return newAwkValue("");
  sqlite3* db = nullptr;
  char* err = nullptr;
  int rc = ombrix_sqlite_open(sqliteFileName(p).c_str(), m, &db, &err);
  ombrix_sqlite_free_errmsg(err);
  if (rc != 0 || db == nullptr) return newAwkValue("");
  return ffiNewHandle(kDbType, db);
}

AwkValue rtDbOpenResult(const AwkValue& path, const AwkValue& mode) {
  std::string p(toStr(path).view());
  int m = openMode(mode);
  requireDbPath(p);
  if (p.find('\0') != std::string::npos)
    return makeErrDb("failed to open database", "SQLITE_CANTOPEN", 14, "");
  sqlite3* db = nullptr;
  char* err = nullptr;
  int rc = ombrix_sqlite_open(sqliteFileName(p).c_str(), m, &db, &err);
  // The message is copied before SQLite's own text is freed.
  std::string msg = err ? err : "failed to open database";
  ombrix_sqlite_free_errmsg(err);
  if (rc != 0 || db == nullptr) return makeErrDb(msg, "SQLITE_CANTOPEN", rc, "");
  return makeOkDb(ffiNewHandle(kDbType, db));
}

AwkValue rtDbClose(const AwkValue& dbv) {
  // Waits until the calls that hold the lock shared have finished with their connections, and
  // keeps new ones out until the handle is freed.
  std::unique_lock<std::shared_mutex> g(gDbLock);
  sqlite3* db;
  try {
    db = resolveDb(dbv);
  } catch (const AwkFfiError&) {
    return num(-1);
  }
  int rc = ombrix_sqlite_close(db);
  ffiFreeHandle(kDbType, unwrapHandleVal(dbv));
  return num(rc);
}

// Takes one of three routes: a single statement with parameters is bound and stepped here; a text
// of several statements, or one given values its first statement does not use, goes through
// execEachStatement; the rest goes to SQLite's exec. Answers the affected row count, or -1.
AwkValue rtDbExec(const AwkValue& dbv, const AwkValue& sqlv, const std::vector<AwkValue>& params) {
  std::shared_lock<std::shared_mutex> g(gDbLock);
  sqlite3* db;
  try {
    db = resolveDb(dbv);
  } catch (const AwkFfiError&) {
    return num(-1);
  }
  std::string sql(toStr(sqlv).view());
  // Read before anything runs, as execAffected compares against it.
  int64_t before = ombrix_sqlite_total_changes(db);
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  // Preparing runs nothing; it shows whether the first statement takes parameters and where it
  // ends.
  int rc = ombrix_sqlite_prepare_next(db, sql.c_str(), int(sql.size()), &st, &tail);
  const bool single = tail == nullptr || onlySpaceOrComments(tail, sql.c_str() + sql.size());
  if (rc == 0 && st != nullptr && ombrix_sqlite_bind_param_count(st) > 0 && single) {
    bindAllParams(st, params);
    // One step carries out all the changes of a data-changing statement. A returned row is
    // therefore success too, and is not read.
    int s = ombrix_sqlite_step(st);
    ombrix_sqlite_finalize(st);
    if (s != kRow && s != kDone) return num(-1);
    return num(execAffected(db, before));
  }
  // Must be read before the statement is finalized.
  const bool hasParams = rc == 0 && st != nullptr && ombrix_sqlite_bind_param_count(st) > 0;
  ombrix_sqlite_finalize(st);
  // Non-empty params count even if the first statement takes none: in "CREATE TABLE t(a); INSERT
  // INTO t VALUES(?)" only the second one needs the value.
  if (rc == 0 && (hasParams || !params.empty())) {
    // Several statements with parameters in play: each one runs, bound.
    if (!execEachStatement(db, sql, params)) return num(-1);
    return num(execAffected(db, before));
  }
  char* err = nullptr;
  // Also reached when the first prepare failed.
  rc = ombrix_sqlite_exec(db, sql.c_str(), nullptr, &err);
  ombrix_sqlite_free_errmsg(err);
  if (rc != 0) return num(-1);
  return num(execAffected(db, before));
}

// An unresolved handle, a failed prepare and a text without a statement all give an empty list,
// the same answer as a query that finds no rows.
AwkValue rtDbQuery(const AwkValue& dbv, const AwkValue& sqlv, const std::vector<AwkValue>& params) {
  std::shared_lock<std::shared_mutex> g(gDbLock);
  std::vector<CollectionVal> rows;
  sqlite3* db;
  try {
    db = resolveDb(dbv);
  } catch (const AwkFfiError&) {
    return listValueOf(std::move(rows));
  }
  std::string sql(toStr(sqlv).view());
  sqlite3_stmt* st = nullptr;
  char* err = nullptr;
  int rc = ombrix_sqlite_prepare(db, sql.c_str(), &st, &err);
  ombrix_sqlite_free_errmsg(err);
  if (rc != 0 || st == nullptr) {
    ombrix_sqlite_finalize(st);
    return listValueOf(std::move(rows));
  }
  bindAllParams(st, params);
  int s;
  while ((s = ombrix_sqlite_step(st)) == kRow) rows.push_back(toCollectionVal(extractRow(st)));
  ombrix_sqlite_finalize(st);
  // A step that fails part-way is a failed query: the rows read so far would
  // pass for the whole answer.
  if (s != kDone) rows.clear();
  return listValueOf(std::move(rows));
}

namespace {

// Runs f on the connection with the lock held shared, so rtDbClose cannot close it meanwhile. An
// unresolved handle answers invalid, and f is not called.
template <class F>
AwkValue onDb(const AwkValue& dbv, AwkValue invalid, F&& f) {
  std::shared_lock<std::shared_mutex> g(gDbLock);
  sqlite3* db;
  try {
    db = resolveDb(dbv);
  } catch (const AwkFfiError&) {
    return invalid;
  }
  return f(db);
}

}  // namespace

AwkValue rtDbLastInsertRowid(const AwkValue& db) {
  return onDb(db, num(0), [](sqlite3* d) { return num(ombrix_sqlite_last_insert_rowid(d)); });
}
AwkValue rtDbChanges(const AwkValue& db) {
  return onDb(db, num(0), [](sqlite3* d) { return num(ombrix_sqlite_changes(d)); });
}
AwkValue rtDbErrmsg(const AwkValue& db) {
  return onDb(db, newAwkValue(""),
              [](sqlite3* d) { return newAwkValue(std::string_view(ombrix_sqlite_errmsg(d))); });
}
AwkValue rtDbErrCode(const AwkValue& db) {
  return onDb(db, num(0), [](sqlite3* d) { return num(ombrix_sqlite_extended_errcode(d)); });
}

}  // namespace ombrix
