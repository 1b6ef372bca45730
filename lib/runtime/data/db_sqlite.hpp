// The SQLite C layer: plain C types and return codes over the SQLite C API.
// A null connection or statement never reaches SQLite; error texts handed
// out are copies the caller frees with ombrix_sqlite_free_errmsg.
#pragma once

#include <cstdint>

extern "C" {
typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

// mode 1 read-only, 2 read-write, anything else read-write-create.
int ombrix_sqlite_open(const char* path, int mode, sqlite3** out, char** err);
int ombrix_sqlite_close(sqlite3* db);
int ombrix_sqlite_exec(sqlite3* db, const char* sql, int64_t* changes, char** err);
int ombrix_sqlite_prepare(sqlite3* db, const char* sql, sqlite3_stmt** out, char** err);
// The same with the length of the text and where the first statement ends,
// so a text of several statements can be run one statement at a time.
int ombrix_sqlite_prepare_next(sqlite3* db, const char* sql, int len, sqlite3_stmt** out,
                               const char** tail);
int ombrix_sqlite_finalize(sqlite3_stmt* st);
int ombrix_sqlite_bind_int64(sqlite3_stmt* st, int idx, int64_t v);
int ombrix_sqlite_bind_double(sqlite3_stmt* st, int idx, double v);
int ombrix_sqlite_bind_null(sqlite3_stmt* st, int idx);
int ombrix_sqlite_bind_text(sqlite3_stmt* st, int idx, const char* p, int64_t n);
int ombrix_sqlite_bind_blob(sqlite3_stmt* st, int idx, const void* p, int64_t n);
int ombrix_sqlite_bind_param_count(sqlite3_stmt* st);
int ombrix_sqlite_bind_param_index(sqlite3_stmt* st, const char* name);
int ombrix_sqlite_step(sqlite3_stmt* st);
int ombrix_sqlite_column_count(sqlite3_stmt* st);
const char* ombrix_sqlite_column_name(sqlite3_stmt* st, int col);
int ombrix_sqlite_column_type(sqlite3_stmt* st, int col);
int64_t ombrix_sqlite_column_int64(sqlite3_stmt* st, int col);
double ombrix_sqlite_column_double(sqlite3_stmt* st, int col);
const char* ombrix_sqlite_column_text(sqlite3_stmt* st, int col, int* n);
const void* ombrix_sqlite_column_blob(sqlite3_stmt* st, int col, int* n);
int64_t ombrix_sqlite_last_insert_rowid(sqlite3* db);
int64_t ombrix_sqlite_changes(sqlite3* db);
int64_t ombrix_sqlite_total_changes(sqlite3* db);
const char* ombrix_sqlite_errmsg(sqlite3* db);
int ombrix_sqlite_extended_errcode(sqlite3* db);
void ombrix_sqlite_free_errmsg(char* text);
}
