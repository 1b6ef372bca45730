// Thin wrappers over the SQLite C API: SQLite's conventions become plain
// return codes (21, SQLITE_MISUSE, for a null argument) and owned copies of
// its error texts.
#include "runtime/data/db_sqlite.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace {

// The copy comes from strdup and so from malloc, which is why ombrix_sqlite_free_errmsg releases
// it with std::free and not sqlite3_free. A null source stays null.
char* copyText(const char* s) { return s ? strdup(s) : nullptr; }

// Callers that don't want the text pass a null err, and then nothing is allocated. Any earlier
// *err is overwritten without being freed, so the entry points clear it first and set it at most
// once.
void setErr(char** err, const char* s) {
  if (err) *err = copyText(s);
}

}  // namespace

extern "C" {

int ombrix_sqlite_open(const char* path, int mode, sqlite3** out, char** err) {
  if (err) *err = nullptr;
  if (out == nullptr) return SQLITE_MISUSE;
  *out = nullptr;
  // Only the last case lets SQLite create the file; with mode 1 or 2 a missing database is an
  // error.
  int flags = mode == 1   ? SQLITE_OPEN_READONLY
              : mode == 2 ? SQLITE_OPEN_READWRITE
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path ? path : "", &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    *out = db;
    return 0;
  }
  // SQLite usually hands back a connection even when the open fails, and it must still be closed.
  // The message belongs to that connection, so it is copied before the close; *out stays null.
  if (db != nullptr) {
    setErr(err, sqlite3_errmsg(db));
    sqlite3_close(db);
  }
  return rc;
}

// With statements still unfinalized, sqlite3_close returns SQLITE_BUSY and the connection stays
// open, so finalize them first.
int ombrix_sqlite_close(sqlite3* db) { return db ? sqlite3_close(db) : 0; }

int ombrix_sqlite_exec(sqlite3* db, const char* sql, int64_t* changes, char** err) {
  if (err) *err = nullptr;
  if (db == nullptr || sql == nullptr) return SQLITE_MISUSE;
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  // This text was allocated by SQLite and needs sqlite3_free; the caller receives a malloc copy
  // instead, so that one free function serves every err.
  if (msg) {
    setErr(err, msg);
    sqlite3_free(msg);
  }
  // SQLite keeps the count of the latest INSERT, UPDATE or DELETE, so after a statement of another
  // kind, such as CREATE TABLE, this is still the earlier number.
  if (changes) *changes = sqlite3_changes64(db);
  return rc;
}

// Compiles only the first statement of sql and drops the rest. Blank or comment-only text succeeds
// with *out null, so a return of 0 alone doesn't prove there is a statement to step.
int ombrix_sqlite_prepare(sqlite3* db, const char* sql, sqlite3_stmt** out, char** err) {
  if (err) *err = nullptr;
  if (out) *out = nullptr;
  if (db == nullptr || sql == nullptr || out == nullptr) return SQLITE_MISUSE;
  int rc = sqlite3_prepare_v2(db, sql, -1, out, nullptr);
  if (rc != SQLITE_OK) setErr(err, sqlite3_errmsg(db));
  return rc;
}

// A negative len reads up to the terminating NUL. *tail points into sql itself, so the text must
// outlive the loop over it: for "a;b" it is left at "b". No error text is given here;
// ombrix_sqlite_errmsg has it until the next call on the connection.
int ombrix_sqlite_prepare_next(sqlite3* db, const char* sql, int len, sqlite3_stmt** out,
                               const char** tail) {
  if (out) *out = nullptr;
  if (tail) *tail = nullptr;
  if (db == nullptr || sql == nullptr || out == nullptr) return SQLITE_MISUSE;
  return sqlite3_prepare_v2(db, sql, len, out, tail);
}

int ombrix_sqlite_finalize(sqlite3_stmt* st) { return st ? sqlite3_finalize(st) : 0; }

// Parameter indexes start at 1 in all the bind functions, while column indexes start at 0.
int ombrix_sqlite_bind_int64(sqlite3_stmt* st, int idx, int64_t v) {
  return st ? sqlite3_bind_int64(st, idx, v) : SQLITE_MISUSE;
}
int ombrix_sqlite_bind_double(sqlite3_stmt* st, int idx, double v) {
  return st ? sqlite3_bind_double(st, idx, v) : SQLITE_MISUSE;
}
int ombrix_sqlite_bind_null(sqlite3_stmt* st, int idx) {
  return st ? sqlite3_bind_null(st, idx) : SQLITE_MISUSE;
}
int ombrix_sqlite_bind_text(sqlite3_stmt* st, int idx, const char* p, int64_t n) {
  if (st == nullptr) return SQLITE_MISUSE;
  // n counts bytes, not characters, and a null p has to come with n of 0. SQLITE_TRANSIENT makes
  // SQLite take its own copy, so the caller may release p at once.
  return sqlite3_bind_text64(st, idx, p ? p : "", sqlite3_uint64(n), SQLITE_TRANSIENT, SQLITE_UTF8);
}
int ombrix_sqlite_bind_blob(sqlite3_stmt* st, int idx, const void* p, int64_t n) {
  if (st == nullptr) return SQLITE_MISUSE;
  // A null pointer given to sqlite3_bind_blob64 would bind NULL; the zero-length zeroblob keeps an
  // empty blob a blob whatever p is.
  return n == 0 ? sqlite3_bind_zeroblob(st, idx, 0)
                : sqlite3_bind_blob64(st, idx, p, sqlite3_uint64(n), SQLITE_TRANSIENT);
}
int ombrix_sqlite_bind_param_count(sqlite3_stmt* st) {
  return st ? sqlite3_bind_parameter_count(st) : 0;
}
// The name includes its prefix, as in ":id". The result 0 means no such parameter, since real
// indexes start at 1.
int ombrix_sqlite_bind_param_index(sqlite3_stmt* st, const char* name) {
  return st && name ? sqlite3_bind_parameter_index(st, name) : 0;
}
// Success isn't 0 here: SQLITE_ROW (100) announces a row to read and SQLITE_DONE (101) the end.
int ombrix_sqlite_step(sqlite3_stmt* st) { return st ? sqlite3_step(st) : SQLITE_MISUSE; }
int ombrix_sqlite_column_count(sqlite3_stmt* st) { return st ? sqlite3_column_count(st) : 0; }
const char* ombrix_sqlite_column_name(sqlite3_stmt* st, int col) {
  const char* n = st ? sqlite3_column_name(st, col) : nullptr;
  return n ? n : "";
}
// Ask for the type before reading the value, because a text or blob read may convert the column
// and leave its type undefined.
int ombrix_sqlite_column_type(sqlite3_stmt* st, int col) {
  return st ? sqlite3_column_type(st, col) : SQLITE_NULL;
}
int64_t ombrix_sqlite_column_int64(sqlite3_stmt* st, int col) {
  return st ? sqlite3_column_int64(st, col) : 0;
}
double ombrix_sqlite_column_double(sqlite3_stmt* st, int col) {
  return st ? sqlite3_column_double(st, col) : 0;
}
const char* ombrix_sqlite_column_text(sqlite3_stmt* st, int col, int* n) {
  if (n) *n = 0;
  if (st == nullptr) return "";
  const unsigned char* t = sqlite3_column_text(st, col);
  if (t == nullptr) return "";
  // The byte count is taken after the text call, so it measures the converted UTF-8 form. The
  // pointer is SQLite's and lasts until the next step, reset, finalize or conversion of the
  // column.
  if (n) *n = sqlite3_column_bytes(st, col);
  return reinterpret_cast<const char*>(t);
}
const void* ombrix_sqlite_column_blob(sqlite3_stmt* st, int col, int* n) {
  if (n) *n = 0;
  if (st == nullptr) return nullptr;
  const void* b = sqlite3_column_blob(st, col);
  if (n) *n = sqlite3_column_bytes(st, col);
  // SQLite returns null for a zero-length blob as well as for NULL, both with *n 0; the column
  // type tells them apart.
  return b;
}
int64_t ombrix_sqlite_last_insert_rowid(sqlite3* db) {
  return db ? sqlite3_last_insert_rowid(db) : 0;
}
int64_t ombrix_sqlite_changes(sqlite3* db) { return db ? sqlite3_changes64(db) : 0; }
int64_t ombrix_sqlite_total_changes(sqlite3* db) { return db ? sqlite3_total_changes64(db) : 0; }
// Unlike the err texts, this one is owned by the connection: it must not be passed to
// ombrix_sqlite_free_errmsg, and later calls on the connection may replace it.
const char* ombrix_sqlite_errmsg(sqlite3* db) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m ? m : "";
}
int ombrix_sqlite_extended_errcode(sqlite3* db) { return db ? sqlite3_extended_errcode(db) : 0; }
void ombrix_sqlite_free_errmsg(char* text) { std::free(text); }

}  // extern "C"
