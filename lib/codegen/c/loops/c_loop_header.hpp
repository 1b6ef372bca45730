// The clause forms of a C-style for header: each yields one C expression
// (a let in the init clause may yield a declaration), never statements, so
// that it stands in the clause of the emitted `for`.
#pragma once

#include <functional>
#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Assignments to variables, by storage class.
std::string forHdrVarAssign(const Node* n, LowerCtx& cx);
std::string forHdrSpecialAssign(const Node* n, LowerCtx& cx);
std::string forHdrIntAssign(const Node* n, LowerCtx& cx, const std::string& cName,
                            const std::string& typeName);
std::string forHdrDoubleAssign(AssignOp op, const std::string& cName, const std::string& valueText);
// The same into the variable `name`: rounded when it is declared f32.
std::string forHdrF32Assign(AssignOp op, const std::string& cName, const std::string& valueText,
                            std::string_view name, const LowerCtx& cx);
std::string forHdrStructLocalAssign(const Node* n, LowerCtx& cx);
std::string forHdrLocalAssign(const Node* n, LowerCtx& cx);
std::string forHdrGlobalAssign(const Node* n, LowerCtx& cx);
// Record fields and struct fields.
std::string forHdrFieldAssign(const Node* n, LowerCtx& cx);
std::string forHdrFieldAccessAssign(const Node* n, LowerCtx& cx);
// ++ and --; prefix and postfix give the same text.
std::string forHdrIncDec(const Node* n, LowerCtx& cx, bool increment);
// let in the init clause.
std::string forHdrLet(const Node* n, LowerCtx& cx);
// Array elements.
std::string forHdrIndexAssign(const Node* n, LowerCtx& cx);

// A compound store: build(rhs) with the value text, or, when the value may
// have effects, with the value bound to a temporary first (the value runs
// before the old value is read, as in the interpreter).
std::string forHdrCompound(const Node* value, const std::string& valueText,
                           const std::function<std::string(const std::string&)>& build,
                           LowerCtx& cx);

}  // namespace ombrix
