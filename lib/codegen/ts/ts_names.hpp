// Names and declarations: the TypeScript identifier of a program name, the
// file hash that keeps private functions of one name apart, and the walks
// that find a variable's writes and mentions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/ts/ts_types.hpp"

namespace ombrix {

// The 64-bit FNV-1a hash of the bytes, as 16 lower-case hex digits.
std::string nameHash(std::string_view s);
// Letters, digits, "_" and "$" stay, any other byte becomes "_xHH_"; a
// leading digit or an empty name takes a "_" before, a reserved word one after.
std::string tsIdentOf(std::string_view name);
// break, continue, next, nextfile, exit or return.
bool isJumpStmt(const Node* n);
bool endsInJump(const NodeList& stmts);
bool mentionsVar(const Node* node, const std::string& name);
// Whether the statements write the variable; the type of each write is
// appended to tys in walk order.
bool scanVarWrites(const TsEmitter& st, const NodeList& stmts, const std::string& name,
                   std::vector<TsTy>& tys);

}  // namespace ombrix
