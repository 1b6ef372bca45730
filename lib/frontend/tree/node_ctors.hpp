// One constructor per node kind: they fix each kind's arguments, the start
// value of every other field and where a node's source position comes from
// when the caller gives none. Node and type arguments are shared (one more
// reference each); strings and lists are copied (or moved when passed so).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

// Declarations and directives.
NodeRef newProgram(NodeList items, std::vector<CompileWarning> compileWarnings = {},
                   std::string_view srcFile = {}, std::vector<ProgramDiagnostic> diagnostics = {},
                   std::vector<LibraryDecl> libraries = {});
NodeRef newFunctionDef(std::string_view name, StrList params, NodeRef body, int64_t line,
                       int64_t col, TypeList paramTypes = {}, TypeExprRef retType = nullptr,
                       std::vector<TypeParam> typeParams = {}, std::string_view srcFile = {},
                       std::vector<ParamMode> paramModes = {});
NodeRef newExternDef(std::string_view awkName, std::vector<ExternTypeSpec> paramTypes,
                     ExternTypeSpec retType, ExternKind kind, std::string_view headerOrLib,
                     std::string_view symbol, int64_t line, int64_t col,
                     std::string_view srcFile = {}, std::string_view libName = {});
NodeRef newExport(std::string_view name, NodeRef init, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newMacroDef(std::string_view name, std::string_view value, bool isConst, int64_t line,
                    int64_t col, std::string_view srcFile = {});
NodeRef newMacroUndef(std::string_view name, int64_t line, int64_t col,
                      std::string_view srcFile = {});
NodeRef newCompileIf(NodeList conds, std::vector<NodeList> bodies, int64_t line, int64_t col,
                     bool isWhen, std::string_view srcFile = {});
NodeRef newMacroError(std::string_view msg, int64_t line, int64_t col,
                      std::string_view srcFile = {});
NodeRef newMacroRequireEnv(std::string_view envName, int64_t line, int64_t col,
                           std::string_view srcFile = {});
NodeRef newMacroDnl(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newMacroPragma(std::string_view name, std::string_view value, int64_t line, int64_t col,
                       std::string_view srcFile = {});
NodeRef newTypeExhaustive(std::string_view enumName, StrList missing, int64_t line, int64_t col,
                          std::string_view srcFile = {});
NodeRef newStructDef(std::string_view name, StrList fields, int64_t line, int64_t col,
                     TypeList fieldTypes = {}, std::vector<TypeParam> typeParams = {},
                     BoolList fieldFinal = {}, std::string_view srcFile = {});
NodeRef newEnumDef(std::string_view name, StrList members, int64_t line, int64_t col,
                   std::vector<TypeParam> typeParams = {}, std::string_view srcFile = {});
NodeRef newTraitDef(std::string_view name, NodeList methods, int64_t line, int64_t col,
                    std::string_view srcFile = {});
NodeRef newImplDef(std::string_view traitName, std::string_view typeName, NodeList methods,
                   int64_t line, int64_t col, std::string_view srcFile = {},
                   bool isInherent = false);
NodeRef newNamespaceActor(StrList path, NodeList items, int64_t line, int64_t col,
                          std::string_view srcFile = {});

// Rules and patterns.
NodeRef newRule(NodeRef pattern, NodeRef action, int64_t line, int64_t col,
                std::string_view name = {}, std::string_view srcFile = {});
NodeRef newPatBegin(int64_t line, int64_t col, bool isExplicit, std::string_view srcFile = {});
NodeRef newPatEnd(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newPatSignal(std::string_view sigName, int64_t line, int64_t col,
                     std::string_view srcFile = {});
NodeRef newPatHatch(int64_t line, int64_t col, StrList params, std::string_view srcFile = {});
NodeRef newPatAlways(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newPatExpr(NodeRef expr, std::string_view srcFile = {});
NodeRef newPatRange(NodeRef from, NodeRef to, std::string_view srcFile = {});

// Statements.
NodeRef newBlock(NodeList stmts, int64_t line, int64_t col, std::string_view srcFile = {});
// kind must be nkLet, nkLocal or nkStatic; anything else raises TreeError
// "invalid declaration node kind".
NodeRef newDeclaration(NodeKind kind, std::string_view name, NodeRef init, int64_t line,
                       int64_t col, TypeExprRef declType = nullptr, bool zeroDefaulted = false,
                       bool frozen = false, bool isFinal = false, std::string_view srcFile = {});
NodeRef newExprStmt(NodeRef expr);
NodeRef newPrint(NodeList args, RedirectKind redirect, NodeRef target, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newPrintf(NodeList args, RedirectKind redirect, NodeRef target, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newIf(NodeRef cond, NodeRef thenBranch, NodeRef elseBranch, int64_t line, int64_t col,
              std::string_view srcFile = {});
NodeRef newWhile(NodeRef cond, NodeRef body, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newDoWhile(NodeRef body, NodeRef cond, int64_t line, int64_t col,
                   std::string_view srcFile = {});
NodeRef newForC(NodeRef init, NodeRef cond, NodeRef post, NodeRef body, int64_t line, int64_t col,
                std::string_view srcFile = {}, bool hasLet = false, NodeList letDecls = {});
NodeRef newForIn(std::string_view var, std::string_view arr, NodeRef body, int64_t line,
                 int64_t col, std::string_view srcFile = {});
NodeRef newBreak(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newContinue(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newNext(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newNextfile(int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newExit(NodeRef code, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newAssert(NodeRef cond, NodeRef msg, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newReturn(NodeRef value, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newDelete(std::string_view arr, NodeList indices, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newFreeze(NodeRef target, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newRegisterPatterns(std::string_view target, bool isFile, int64_t line, int64_t col,
                            std::string_view srcFile = {});
NodeRef newSelect(std::vector<SelectGuard> guards, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newComptime(NodeRef body, bool isBlock, int64_t line, int64_t col,
                    std::string_view srcFile = {});
NodeRef newQuote(NodeRef body, bool isBlock, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newMacroInvoke(std::string_view name, NodeList args, int64_t line, int64_t col,
                       std::string_view srcFile = {});
NodeRef newUnquote(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile = {});

// Expressions.
NodeRef newNumber(double numVal, std::string_view numText, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newString(std::string_view value, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newRegex(std::string_view text, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newVar(std::string_view name, int64_t line, int64_t col, std::string_view srcFile = {});
// The AWK special scalars (NR, FS, ...): a variable of such a name is the
// special variable wherever it stands.
bool isBuiltinScalarName(std::string_view name);
NodeRef newField(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newIndex(std::string_view arr, NodeList indices, int64_t line, int64_t col,
                 std::string_view srcFile = {});
// Positioned at left (which must not be nil); srcFile falls back to right's.
NodeRef newBinary(BinOp op, NodeRef left, NodeRef right);
NodeRef newConcat(NodeRef left, NodeRef right);
NodeRef newUnary(UnOp op, NodeRef operand, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newPreIncr(NodeRef target, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newPreDecr(NodeRef target, int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newPostIncr(NodeRef target);
NodeRef newPostDecr(NodeRef target);
NodeRef newAssign(AssignOp op, NodeRef target, NodeRef value);
NodeRef newTernary(NodeRef cond, NodeRef thenValue, NodeRef elseValue);
NodeRef newRange(NodeRef lo, NodeRef hi, bool halfOpen, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newMatch(NodeRef left, NodeRef right, bool negated);
NodeRef newIn(NodeList indices, std::string_view arr, int64_t line, int64_t col,
              std::string_view srcFile = {});
NodeRef newCall(std::string_view name, NodeList args, bool isBuiltin, int64_t line, int64_t col,
                StrList argNames = {}, int64_t complWidth = 64, std::string_view srcFile = {},
                TypeList typeArgs = {});
NodeRef newNsCall(StrList nsPath, std::string_view nsFunc, NodeList args, int64_t line, int64_t col,
                  std::string_view srcFile = {});
NodeRef newGetline(NodeRef target, GetlineMode mode, NodeRef source, int64_t line, int64_t col,
                   std::string_view srcFile = {});
NodeRef newGetval(NodeRef target, GetlineMode mode, NodeRef source, NodeRef timeout, NodeRef nbytes,
                  int64_t line, int64_t col, std::string_view srcFile = {});
NodeRef newLambda(StrList params, NodeList defaults, NodeRef body, int64_t line, int64_t col,
                  TypeList paramTypes = {}, TypeExprRef retType = nullptr,
                  std::string_view srcFile = {});
NodeRef newInvoke(NodeRef callee, NodeList args, int64_t line, int64_t col, StrList argNames = {},
                  std::string_view srcFile = {});
NodeRef newFieldAccess(NodeRef target, std::string_view field, int64_t line, int64_t col,
                       std::string_view srcFile = {});
NodeRef newHatch(std::string_view ns, int64_t line, int64_t col, NodeList args, bool isFn,
                 std::string_view carrier = {}, int64_t stackMiB = 0,
                 std::string_view srcFile = {});
NodeRef newSlice(NodeRef target, NodeRef start, NodeRef end, int64_t line, int64_t col,
                 std::string_view srcFile = {});
NodeRef newTry(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile = {});

}  // namespace ombrix
