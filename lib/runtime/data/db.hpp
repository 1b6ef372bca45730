// The database built-ins on values: SQLite connections as "sqlite3" foreign
// handles, statement parameters bound by value kind (never pasted into SQL),
// rows as dictionaries and results as numbers, lists and Result structs.
// Database trouble never raises: -1, 0, "" or an empty list, with the reason
// left for _db_errmsg and _db_errcode.
#pragma once

#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue rtDbOpen(const AwkValue& path, const AwkValue& mode);
AwkValue rtDbOpenResult(const AwkValue& path, const AwkValue& mode);
AwkValue rtDbClose(const AwkValue& db);
AwkValue rtDbExec(const AwkValue& db, const AwkValue& sql, const std::vector<AwkValue>& params);
AwkValue rtDbQuery(const AwkValue& db, const AwkValue& sql, const std::vector<AwkValue>& params);
AwkValue rtDbLastInsertRowid(const AwkValue& db);
AwkValue rtDbChanges(const AwkValue& db);
AwkValue rtDbErrmsg(const AwkValue& db);
AwkValue rtDbErrCode(const AwkValue& db);

}  // namespace ombrix
