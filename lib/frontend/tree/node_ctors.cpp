// The node constructors. Each makes one node, stores its arguments and the
// start values of the other fields, and applies one of the position rules
// (given position, fallback to a child's source file, or copied from a child).
#include "frontend/tree/node_ctors.hpp"

#include <utility>

namespace ombrix {

namespace {

// Common base of the constructors here: it fills in the kind, position and source file and leaves
// the other fields at whatever the Node constructor gave them. A caller therefore has to set each
// field whose start value is not the one it wants. The new node goes into a NodeRef first, so it
// is already held if copying the file name throws.
NodeRef make(NodeKind kind, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n(new Node(kind));
  n->line = line;
  n->col = col;
  n->srcFile.assign(srcFile);
  return n;
}

// B(x): source file from the argument, else from child x.
NodeRef makeB(NodeKind kind, int64_t line, int64_t col, std::string_view srcFile,
              const NodeRef& x) {
  // The argument wins whenever it is non-empty. Otherwise x's file is taken, even if that is empty
  // too, and a nil x leaves the file empty. Line and column never come from x here. Since x is
  // read through a reference, callers must make this call before they move x into the new node.
  NodeRef n = make(kind, line, col, srcFile);
  if (srcFile.empty() && x) n->srcFile = x->srcFile;
  return n;
}

// C(x, y): position from x; source file from x, else from y. Callers pass
// a non-nil x; a nil one gives no position rather than a crash.
NodeRef makeC(NodeKind kind, const NodeRef& x, const NodeRef& y) {
  // For example, with x at 3:5 and no file, and y at 3:9 from b.awk, the node gets 3:5 and b.awk.
  // With x nil it gets 0:0 and still takes y's file. Position and file can thus come from
  // different children.
  NodeRef n = x ? make(kind, x->line, x->col, x->srcFile) : make(kind, 0, 0, {});
  if (n->srcFile.empty() && y) n->srcFile = y->srcFile;
  return n;
}

// D(x): position and source file copied from x.
NodeRef makeD(NodeKind kind, const NodeRef& x) {
  // Unlike makeC there is no second child to fall back on, so an empty file in x stays empty in
  // the new node.
  return x ? make(kind, x->line, x->col, x->srcFile) : make(kind, 0, 0, {});
}

}  // namespace

// Exact, case-sensitive match by linear scan: "NR" gives true, while "nr" and "NRX" give false.
// newVar stores the result in each variable node, so adding a name to the table changes the flag
// of variables built from then on.
bool isBuiltinScalarName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"ARGC",    "CONVFMT", "FILENAME", "FNR",   "FS",
                                                "NF",      "NR",      "OFMT",     "OFS",   "ORS",
                                                "RLENGTH", "RS",      "RSTART",   "SUBSEP"};
  for (std::string_view s : kNames)
    if (s == name) return true;
  return false;
}

// Declarations and directives.

NodeRef newProgram(NodeList items, std::vector<CompileWarning> compileWarnings,
                   std::string_view srcFile, std::vector<ProgramDiagnostic> diagnostics,
                   std::vector<LibraryDecl> libraries) {
  // The root has no position of its own, hence 0:0. The file is taken from srcFile alone, with no
  // fallback to the first item as newBlock does with its first statement.
  NodeRef n = make(nkProgram, 0, 0, srcFile);
  n->items() = std::move(items);
  n->compileWarnings() = std::move(compileWarnings);
  n->diagnostics() = std::move(diagnostics);
  n->libraries() = std::move(libraries);
  return n;
}

NodeRef newFunctionDef(std::string_view name, StrList params, NodeRef body, int64_t line,
                       int64_t col, TypeList paramTypes, TypeExprRef retType,
                       std::vector<TypeParam> typeParams, std::string_view srcFile,
                       std::vector<ParamMode> paramModes) {
  NodeRef n = make(nkFunctionDef, line, col, srcFile);
  // typeParams is a plain member of Node rather than a kind-specific accessor, which is why
  // function, struct and enum definitions all fill the same field.
  n->typeParams = std::move(typeParams);
  n->fnName().assign(name);
  // The arity must be read before the next line moves params away, since a moved-from list no
  // longer has a dependable size. Three parameters give an arity of 3. The lengths of paramTypes
  // and paramModes are not compared with it, so a reader must not assume they match.
  n->fnDeclaredArity() = static_cast<int64_t>(params.size());
  n->fnParams() = std::move(params);
  n->fnBody() = std::move(body);
  n->fnParamTypes() = std::move(paramTypes);
  n->fnRetType() = std::move(retType);
  n->fnParamModes() = std::move(paramModes);
  return n;
}

NodeRef newExternDef(std::string_view awkName, std::vector<ExternTypeSpec> paramTypes,
                     ExternTypeSpec retType, ExternKind kind, std::string_view headerOrLib,
                     std::string_view symbol, int64_t line, int64_t col, std::string_view srcFile,
                     std::string_view libName) {
  NodeRef n = make(nkExternDef, line, col, srcFile);
  n->extAwkName().assign(awkName);
  n->extParamTypes() = std::move(paramTypes);
  n->extRetType() = std::move(retType);
  // This is the ExternKind given by the caller, separate from the node kind, which is nkExternDef
  // for every extern definition.
  n->extKind() = kind;
  n->extHeaderOrLib().assign(headerOrLib);
  n->extSymbol().assign(symbol);
  n->extLibName().assign(libName);
  return n;
}

NodeRef newExport(std::string_view name, NodeRef init, int64_t line, int64_t col,
                  std::string_view srcFile) {
  // An empty srcFile stays empty here even if init has a file, because make looks at no child.
  NodeRef n = make(nkExport, line, col, srcFile);
  n->exName().assign(name);
  n->exInit() = std::move(init);
  return n;
}

NodeRef newMacroDef(std::string_view name, std::string_view value, bool isConst, int64_t line,
                    int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkMacroDef, line, col, srcFile);
  n->macroName().assign(name);
  n->macroValue().assign(value);
  n->macroConst() = isConst;
  return n;
}

NodeRef newMacroUndef(std::string_view name, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkMacroUndef, line, col, srcFile);
  n->macroUndefName().assign(name);
  return n;
}

NodeRef newCompileIf(NodeList conds, std::vector<NodeList> bodies, int64_t line, int64_t col,
                     bool isWhen, std::string_view srcFile) {
  // conds and bodies are stored as two separate lists, and their lengths are neither compared nor
  // adjusted. Code that walks them together has to check the sizes itself.
  NodeRef n = make(nkCompileIf, line, col, srcFile);
  n->compileConds() = std::move(conds);
  n->compileBodies() = std::move(bodies);
  n->compileIsWhen() = isWhen;
  return n;
}

NodeRef newMacroError(std::string_view msg, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkMacroError, line, col, srcFile);
  n->macroErrorMsg().assign(msg);
  return n;
}

NodeRef newMacroRequireEnv(std::string_view envName, int64_t line, int64_t col,
                           std::string_view srcFile) {
  NodeRef n = make(nkMacroRequireEnv, line, col, srcFile);
  n->macroEnvName().assign(envName);
  return n;
}

NodeRef newMacroDnl(int64_t line, int64_t col, std::string_view srcFile) {
  // Nothing beyond the kind and the position is stored, so the node from make is already complete.
  return make(nkMacroDnl, line, col, srcFile);
}

NodeRef newMacroPragma(std::string_view name, std::string_view value, int64_t line, int64_t col,
                       std::string_view srcFile) {
  NodeRef n = make(nkMacroPragma, line, col, srcFile);
  n->pragmaName().assign(name);
  n->pragmaValue().assign(value);
  return n;
}

NodeRef newTypeExhaustive(std::string_view enumName, StrList missing, int64_t line, int64_t col,
                          std::string_view srcFile) {
  NodeRef n = make(nkTypeExhaustive, line, col, srcFile);
  n->exEnumName().assign(enumName);
  n->exMissing() = std::move(missing);
  return n;
}

NodeRef newStructDef(std::string_view name, StrList fields, int64_t line, int64_t col,
                     TypeList fieldTypes, std::vector<TypeParam> typeParams, BoolList fieldFinal,
                     std::string_view srcFile) {
  // Names, types and final flags of the fields travel in three separate lists. Nothing here checks
  // that they have equal length, so an index valid in structFields need not be valid in the other
  // two.
  NodeRef n = make(nkStructDef, line, col, srcFile);
  n->typeParams = std::move(typeParams);
  n->structName().assign(name);
  n->structFields() = std::move(fields);
  n->structFieldTypes() = std::move(fieldTypes);
  n->structFieldFinal() = std::move(fieldFinal);
  return n;
}

NodeRef newEnumDef(std::string_view name, StrList members, int64_t line, int64_t col,
                   std::vector<TypeParam> typeParams, std::string_view srcFile) {
  NodeRef n = make(nkEnumDef, line, col, srcFile);
  n->typeParams = std::move(typeParams);
  n->enumName().assign(name);
  n->enumMembers() = std::move(members);
  return n;
}

NodeRef newTraitDef(std::string_view name, NodeList methods, int64_t line, int64_t col,
                    std::string_view srcFile) {
  NodeRef n = make(nkTraitDef, line, col, srcFile);
  n->traitName().assign(name);
  n->traitMethods() = std::move(methods);
  return n;
}

NodeRef newImplDef(std::string_view traitName, std::string_view typeName, NodeList methods,
                   int64_t line, int64_t col, std::string_view srcFile, bool isInherent) {
  NodeRef n = make(nkImplDef, line, col, srcFile);
  n->implTraitName().assign(traitName);
  n->implTypeName().assign(typeName);
  n->implMethods() = std::move(methods);
  // The flag is stored as given and is not derived from traitName. An empty trait name does not
  // set it, so callers have to pass both consistently.
  n->implIsInherent() = isInherent;
  return n;
}

NodeRef newNamespaceActor(StrList path, NodeList items, int64_t line, int64_t col,
                          std::string_view srcFile) {
  NodeRef n = make(nkNamespaceActor, line, col, srcFile);
  n->nsActorPath() = std::move(path);
  n->nsActorItems() = std::move(items);
  return n;
}

// Rules and patterns.

NodeRef newRule(NodeRef pattern, NodeRef action, int64_t line, int64_t col, std::string_view name,
                std::string_view srcFile) {
  NodeRef n = make(nkRule, line, col, srcFile);
  // Without a file argument the pattern's file is preferred, and the action's is used if the
  // pattern is nil or has none. For example, a nil pattern with an action from a.awk gives a.awk.
  // This must run before the moves below, after which pattern and action can no longer be read.
  if (srcFile.empty()) {
    if (pattern && !pattern->srcFile.empty())
      n->srcFile = pattern->srcFile;
    else if (action)
      n->srcFile = action->srcFile;
  }
  n->rulePattern() = std::move(pattern);
  n->ruleAction() = std::move(action);
  n->ruleName().assign(name);
  return n;
}

NodeRef newPatBegin(int64_t line, int64_t col, bool isExplicit, std::string_view srcFile) {
  NodeRef n = make(nkPatBegin, line, col, srcFile);
  // Records what the caller passed about how the pattern was written; the position and file rules
  // are the same for both values.
  n->patBeginExplicit() = isExplicit;
  return n;
}

NodeRef newPatEnd(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkPatEnd, line, col, srcFile);
}

NodeRef newPatSignal(std::string_view sigName, int64_t line, int64_t col,
                     std::string_view srcFile) {
  NodeRef n = make(nkPatSignal, line, col, srcFile);
  n->sigName().assign(sigName);
  return n;
}

NodeRef newPatHatch(int64_t line, int64_t col, StrList params, std::string_view srcFile) {
  NodeRef n = make(nkPatHatch, line, col, srcFile);
  n->hatchParams() = std::move(params);
  return n;
}

NodeRef newPatAlways(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkPatAlways, line, col, srcFile);
}

NodeRef newPatExpr(NodeRef expr, std::string_view srcFile) {
  // Position always comes from expr, as there are no line and column parameters, but a non-empty
  // srcFile overrides expr's file. The nil case is split off because expr->line and expr->col are
  // read before makeB gets to test its child.
  NodeRef n = expr ? makeB(nkPatExpr, expr->line, expr->col, srcFile, expr)
                   : make(nkPatExpr, 0, 0, srcFile);
  n->peExpr() = std::move(expr);
  return n;
}

NodeRef newPatRange(NodeRef from, NodeRef to, std::string_view srcFile) {
  // The range starts where its first pattern starts. The position of the second is never used, so
  // a nil from gives 0:0 even when to has a position.
  NodeRef n =
      from ? make(nkPatRange, from->line, from->col, srcFile) : make(nkPatRange, 0, 0, srcFile);
  // File order is the argument, then from, then to. With from lacking a file and to coming from
  // b.awk, the node gets b.awk while keeping from's line and column. Both children must still be
  // unmoved at this point.
  if (srcFile.empty()) {
    if (from && !from->srcFile.empty())
      n->srcFile = from->srcFile;
    else if (to)
      n->srcFile = to->srcFile;
  }
  n->prFrom() = std::move(from);
  n->prTo() = std::move(to);
  return n;
}

// Statements.

NodeRef newBlock(NodeList stmts, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkBlock, line, col, srcFile);
  // Just the first statement is consulted; a later one with a file is not searched for. The
  // empty() test has to come before front(), which is undefined on an empty list, and the nil test
  // guards the dereference. All of it must precede the move of stmts on the next line.
  if (srcFile.empty() && !stmts.empty() && stmts.front()) n->srcFile = stmts.front()->srcFile;
  n->blkStmts() = std::move(stmts);
  return n;
}

NodeRef newDeclaration(NodeKind kind, std::string_view name, NodeRef init, int64_t line,
                       int64_t col, TypeExprRef declType, bool zeroDefaulted, bool frozen,
                       bool isFinal, std::string_view srcFile) {
  // The three declaration forms share one set of fields, so the caller chooses the kind. Any other
  // kind is refused with TreeError before a node is made, which keeps the decl fields from being
  // written on a node of some other kind.
  if (kind != nkLet && kind != nkLocal && kind != nkStatic)
    throw TreeError("invalid declaration node kind");
  NodeRef n = make(kind, line, col, srcFile);
  // Both name fields start out with the same text, so until one of them is changed they compare
  // equal.
  n->declName().assign(name);
  n->declOriginalName().assign(name);
  n->declInit() = std::move(init);
  n->declType() = std::move(declType);
  n->declZeroDefaulted() = zeroDefaulted;
  n->declFrozen() = frozen;
  n->declFinal() = isFinal;
  return n;
}

NodeRef newExprStmt(NodeRef expr) {
  // The statement takes the place of its expression, or 0:0 with no file if expr is nil. makeD
  // reads expr, so it has to run before the move below.
  NodeRef n = makeD(nkExprStmt, expr);
  n->esExpr() = std::move(expr);
  return n;
}

NodeRef newPrint(NodeList args, RedirectKind redirect, NodeRef target, int64_t line, int64_t col,
                 std::string_view srcFile) {
  // The file is taken from srcFile alone; neither the arguments nor the redirect target supply
  // one. newPrintf follows the same rule but writes its own set of pf fields, so a change to one
  // of the two does not reach the other.
  NodeRef n = make(nkPrint, line, col, srcFile);
  n->prArgs() = std::move(args);
  n->prRedirect() = redirect;
  n->prTarget() = std::move(target);
  return n;
}

NodeRef newPrintf(NodeList args, RedirectKind redirect, NodeRef target, int64_t line, int64_t col,
                  std::string_view srcFile) {
  NodeRef n = make(nkPrintf, line, col, srcFile);
  n->pfArgs() = std::move(args);
  n->pfRedirect() = redirect;
  n->pfTarget() = std::move(target);
  return n;
}

NodeRef newIf(NodeRef cond, NodeRef thenBranch, NodeRef elseBranch, int64_t line, int64_t col,
              std::string_view srcFile) {
  // The condition is the one child asked for a file; the branches are not consulted. A nil
  // elseBranch is simply stored as nil.
  NodeRef n = makeB(nkIf, line, col, srcFile, cond);
  n->ifCond() = std::move(cond);
  n->ifThen() = std::move(thenBranch);
  n->ifElse() = std::move(elseBranch);
  return n;
}

NodeRef newWhile(NodeRef cond, NodeRef body, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = makeB(nkWhile, line, col, srcFile, cond);
  n->whCond() = std::move(cond);
  n->whBody() = std::move(body);
  return n;
}

NodeRef newDoWhile(NodeRef body, NodeRef cond, int64_t line, int64_t col,
                   std::string_view srcFile) {
  // The fallback file is that of cond, as in newWhile, although body is the first child in the
  // parameter list.
  NodeRef n = makeB(nkDoWhile, line, col, srcFile, cond);
  n->dwBody() = std::move(body);
  n->dwCond() = std::move(cond);
  return n;
}

NodeRef newForC(NodeRef init, NodeRef cond, NodeRef post, NodeRef body, int64_t line, int64_t col,
                std::string_view srcFile, bool hasLet, NodeList letDecls) {
  NodeRef n = make(nkForC, line, col, srcFile);
  // Must be worked out while init is still valid, as it is moved into fcInit further down. A nil
  // init counts as no let.
  bool letInit = init && init->kind() == nkLet;
  n->fcHasLet() = hasLet || letInit;
  n->fcLetDecls() = std::move(letDecls);
  // Makes sure a loop with a let also lists its declaration. With an nkLet init, hasLet false and
  // no letDecls, the flag becomes true and the list holds that one init. A list supplied by the
  // caller is kept as it is. With hasLet true but a nil init, the list stays empty. init is copied
  // here, not moved, because fcInit still needs it on the next line.
  if (init && n->fcLetDecls().empty() && n->fcHasLet()) n->fcLetDecls().push_back(init);
  n->fcInit() = std::move(init);
  n->fcCond() = std::move(cond);
  n->fcPost() = std::move(post);
  n->fcBody() = std::move(body);
  return n;
}

NodeRef newForIn(std::string_view var, std::string_view arr, NodeRef body, int64_t line,
                 int64_t col, std::string_view srcFile) {
  // The loop variable and the array are kept as names, not as nodes, so there is no header child
  // to take a file from, and body is not asked.
  NodeRef n = make(nkForIn, line, col, srcFile);
  n->fiVar().assign(var);
  n->fiArr().assign(arr);
  n->fiBody() = std::move(body);
  return n;
}

NodeRef newBreak(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkBreak, line, col, srcFile);
}
NodeRef newContinue(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkContinue, line, col, srcFile);
}
NodeRef newNext(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkNext, line, col, srcFile);
}
NodeRef newNextfile(int64_t line, int64_t col, std::string_view srcFile) {
  return make(nkNextfile, line, col, srcFile);
}

NodeRef newExit(NodeRef code, int64_t line, int64_t col, std::string_view srcFile) {
  // code may be nil: makeB then skips the fallback, and a nil exCode is stored, which readers have
  // to test for before use. newReturn treats its value in the same way.
  NodeRef n = makeB(nkExit, line, col, srcFile, code);
  n->exCode() = std::move(code);
  return n;
}

NodeRef newAssert(NodeRef cond, NodeRef msg, int64_t line, int64_t col, std::string_view srcFile) {
  // Unlike newIf, this does not fall back to the condition's file: with an empty srcFile the node
  // has none, whatever cond and msg carry.
  NodeRef n = make(nkAssert, line, col, srcFile);
  n->assertCond() = std::move(cond);
  n->assertMsg() = std::move(msg);
  return n;
}

NodeRef newReturn(NodeRef value, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = makeB(nkReturn, line, col, srcFile, value);
  n->retVal() = std::move(value);
  return n;
}

NodeRef newDelete(std::string_view arr, NodeList indices, int64_t line, int64_t col,
                  std::string_view srcFile) {
  NodeRef n = make(nkDelete, line, col, srcFile);
  n->delArr().assign(arr);
  // An empty index list is accepted and stored, so readers must handle a delete node without any
  // indices.
  n->delIndices() = std::move(indices);
  return n;
}

NodeRef newFreeze(NodeRef target, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = makeB(nkFreeze, line, col, srcFile, target);
  n->freezeTarget() = std::move(target);
  return n;
}

NodeRef newRegisterPatterns(std::string_view target, bool isFile, int64_t line, int64_t col,
                            std::string_view srcFile) {
  NodeRef n = make(nkRegisterPatterns, line, col, srcFile);
  n->regTarget().assign(target);
  n->regIsFile() = isFile;
  return n;
}

NodeRef newSelect(std::vector<SelectGuard> guards, int64_t line, int64_t col,
                  std::string_view srcFile) {
  NodeRef n = make(nkSelect, line, col, srcFile);
  // The guards are moved in as one list and none is inspected, so neither position nor file is
  // taken from them.
  n->selGuards() = std::move(guards);
  return n;
}

NodeRef newComptime(NodeRef body, bool isBlock, int64_t line, int64_t col,
                    std::string_view srcFile) {
  // body can be either form, and comptimeIsBlock is what tells a reader which one the caller
  // meant; the flag is not checked against the kind of body. newQuote works in the same way.
  NodeRef n = make(nkComptime, line, col, srcFile);
  n->comptimeBody() = std::move(body);
  n->comptimeIsBlock() = isBlock;
  return n;
}

NodeRef newQuote(NodeRef body, bool isBlock, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkQuote, line, col, srcFile);
  n->quoteBody() = std::move(body);
  n->quoteIsBlock() = isBlock;
  return n;
}

NodeRef newMacroInvoke(std::string_view name, NodeList args, int64_t line, int64_t col,
                       std::string_view srcFile) {
  NodeRef n = make(nkMacroInvoke, line, col, srcFile);
  n->miName().assign(name);
  n->miArgs() = std::move(args);
  return n;
}

NodeRef newUnquote(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = makeB(nkUnquote, line, col, srcFile, expr);
  n->unqExpr() = std::move(expr);
  return n;
}

// Expressions.

NodeRef newNumber(double numVal, std::string_view numText, int64_t line, int64_t col,
                  std::string_view srcFile) {
  NodeRef n = make(nkNumber, line, col, srcFile);
  // Value and source text are stored side by side without comparison. The text "1e3" goes with the
  // value 1000, and it is up to the caller that the two agree.
  n->numVal() = numVal;
  n->numText().assign(numText);
  return n;
}

NodeRef newString(std::string_view value, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkString, line, col, srcFile);
  n->strVal().assign(value);
  return n;
}

NodeRef newRegex(std::string_view text, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkRegex, line, col, srcFile);
  n->reText().assign(text);
  return n;
}

NodeRef newVar(std::string_view name, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = make(nkVar, line, col, srcFile);
  n->varName().assign(name);
  // Decided once, from the name at construction: "NF" sets the flag, "nf" and "total" do not. It
  // is a stored value, so changing varName later does not update it.
  n->varIsBuiltinScalar() = isBuiltinScalarName(name);
  return n;
}

NodeRef newField(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile) {
  NodeRef n = makeB(nkField, line, col, srcFile, expr);
  n->fldExpr() = std::move(expr);
  return n;
}

NodeRef newIndex(std::string_view arr, NodeList indices, int64_t line, int64_t col,
                 std::string_view srcFile) {
  NodeRef n = make(nkIndex, line, col, srcFile);
  n->idxArr().assign(arr);
  // The indices stay a list, so a subscript with several parts keeps each part as its own node, in
  // the order given.
  n->idxIndices() = std::move(indices);
  return n;
}

NodeRef newBinary(BinOp op, NodeRef left, NodeRef right) {
  // The position is that of the left operand, not of the operator. For a + b with a at 4:1 and the
  // plus at 4:3, the node gets 4:1. If that node becomes the left side of another binary, the
  // outer one gets 4:1 as well, so a chain reports its leftmost operand. The call must come before
  // the moves, as both operands are read.
  NodeRef n = makeC(nkBinary, left, right);
  n->binOp() = op;
  n->binL() = std::move(left);
  n->binR() = std::move(right);
  return n;
}

NodeRef newConcat(NodeRef left, NodeRef right) {
  NodeRef n = makeC(nkConcat, left, right);
  n->catL() = std::move(left);
  n->catR() = std::move(right);
  return n;
}

NodeRef newUnary(UnOp op, NodeRef operand, int64_t line, int64_t col, std::string_view srcFile) {
  // Here the position is passed in, because the operator stands before its operand and the child's
  // position would be too far right.
  NodeRef n = makeB(nkUnary, line, col, srcFile, operand);
  n->unOp() = op;
  n->unOperand() = std::move(operand);
  return n;
}

// Shared by the two prefix forms, which differ in nothing but the node kind. The postfix forms do
// not use it, as they take no position arguments. All four write incrTarget, so readers can treat
// the target alike for each kind.
static NodeRef makeIncr(NodeKind kind, NodeRef target, int64_t line, int64_t col,
                        std::string_view srcFile) {
  NodeRef n = makeB(kind, line, col, srcFile, target);
  n->incrTarget() = std::move(target);
  return n;
}

NodeRef newPreIncr(NodeRef target, int64_t line, int64_t col, std::string_view srcFile) {
  return makeIncr(nkPreIncr, std::move(target), line, col, srcFile);
}
NodeRef newPreDecr(NodeRef target, int64_t line, int64_t col, std::string_view srcFile) {
  return makeIncr(nkPreDecr, std::move(target), line, col, srcFile);
}
NodeRef newPostIncr(NodeRef target) {
  // In x++ the operand comes first, so its position is also that of the whole expression. A nil
  // target would give 0:0 and no file.
  NodeRef n = makeD(nkPostIncr, target);
  n->incrTarget() = std::move(target);
  return n;
}
NodeRef newPostDecr(NodeRef target) {
  NodeRef n = makeD(nkPostDecr, target);
  n->incrTarget() = std::move(target);
  return n;
}

NodeRef newAssign(AssignOp op, NodeRef target, NodeRef value) {
  // The assignment is placed at its target, and value supplies just the file, and that only if
  // target has none.
  NodeRef n = makeC(nkAssign, target, value);
  n->asgnOp() = op;
  n->asgnTarget() = std::move(target);
  n->asgnValue() = std::move(value);
  return n;
}

NodeRef newTernary(NodeRef cond, NodeRef thenValue, NodeRef elseValue) {
  // Position and file both come from cond. The two value branches are not used as a fallback, so a
  // condition without a file gives a ternary without one.
  NodeRef n = makeD(nkTernary, cond);
  n->ternCond() = std::move(cond);
  n->ternThen() = std::move(thenValue);
  n->ternElse() = std::move(elseValue);
  return n;
}

NodeRef newRange(NodeRef lo, NodeRef hi, bool halfOpen, int64_t line, int64_t col,
                 std::string_view srcFile) {
  // Only the lower bound can supply the file; if lo is nil or has none, hi is not tried.
  NodeRef n = makeB(nkRange, line, col, srcFile, lo);
  n->rangeLo() = std::move(lo);
  n->rangeHi() = std::move(hi);
  n->rangeHalfOpen() = halfOpen;
  return n;
}

NodeRef newMatch(NodeRef left, NodeRef right, bool negated) {
  NodeRef n = makeC(nkMatch, left, right);
  n->matchL() = std::move(left);
  n->matchR() = std::move(right);
  // Negated and plain matches share one node kind, so code that handles nkMatch has to look at
  // this flag or it will treat both alike.
  n->matchNeg() = negated;
  return n;
}

NodeRef newIn(NodeList indices, std::string_view arr, int64_t line, int64_t col,
              std::string_view srcFile) {
  // No child is asked for a file here, although the indices are nodes; an empty srcFile stays
  // empty.
  NodeRef n = make(nkIn, line, col, srcFile);
  n->inIndices() = std::move(indices);
  n->inArr().assign(arr);
  return n;
}

NodeRef newCall(std::string_view name, NodeList args, bool isBuiltin, int64_t line, int64_t col,
                StrList argNames, int64_t complWidth, std::string_view srcFile, TypeList typeArgs) {
  NodeRef n = make(nkCall, line, col, srcFile);
  n->callName().assign(name);
  n->callArgs() = std::move(args);
  n->callIsBuiltin() = isBuiltin;
  n->callArgNames() = std::move(argNames);
  n->complWidth() = complWidth;
  n->callTypeArgs() = std::move(typeArgs);
  return n;
}

NodeRef newNsCall(StrList nsPath, std::string_view nsFunc, NodeList args, int64_t line, int64_t col,
                  std::string_view srcFile) {
  // A namespaced call has the same kind as the one from newCall, but sets only the path, function
  // name and arguments. callName, callIsBuiltin, callArgNames, complWidth and callTypeArgs keep
  // the Node start values, so code handling nkCall must tell the two forms apart before relying on
  // those fields.
  NodeRef n = make(nkCall, line, col, srcFile);
  n->nsPath() = std::move(nsPath);
  n->nsFunc().assign(nsFunc);
  n->callArgs() = std::move(args);
  return n;
}

NodeRef newGetline(NodeRef target, GetlineMode mode, NodeRef source, int64_t line, int64_t col,
                   std::string_view srcFile) {
  // target and source are stored without a nil test, and the mode is not checked against them.
  // Code reading the node should test each child before following it.
  NodeRef n = make(nkGetline, line, col, srcFile);
  n->glTarget() = std::move(target);
  n->glMode() = mode;
  n->glSource() = std::move(source);
  return n;
}

NodeRef newGetval(NodeRef target, GetlineMode mode, NodeRef source, NodeRef timeout, NodeRef nbytes,
                  int64_t line, int64_t col, std::string_view srcFile) {
  // Same pattern as newGetline with two more children, but under a kind and fields of its own, so
  // code that handles nkGetline does not cover this node.
  NodeRef n = make(nkGetval, line, col, srcFile);
  n->gvTarget() = std::move(target);
  n->gvMode() = mode;
  n->gvSource() = std::move(source);
  n->gvTimeout() = std::move(timeout);
  n->gvNbytes() = std::move(nbytes);
  return n;
}

NodeRef newLambda(StrList params, NodeList defaults, NodeRef body, int64_t line, int64_t col,
                  TypeList paramTypes, TypeExprRef retType, std::string_view srcFile) {
  // Unlike newFunctionDef, no arity is recorded, so readers take it from the size of lamParams.
  // params, defaults and paramTypes are stored as separate lists whose lengths are not compared.
  NodeRef n = make(nkLambda, line, col, srcFile);
  n->lamParams() = std::move(params);
  n->lamDefaults() = std::move(defaults);
  n->lamBody() = std::move(body);
  n->lamParamTypes() = std::move(paramTypes);
  n->lamRetType() = std::move(retType);
  return n;
}

NodeRef newInvoke(NodeRef callee, NodeList args, int64_t line, int64_t col, StrList argNames,
                  std::string_view srcFile) {
  // The callee is itself a node here, whereas newCall has just a name, which is why this
  // constructor can fall back to a child's file and newCall cannot do so from its callee.
  NodeRef n = makeB(nkInvoke, line, col, srcFile, callee);
  n->invCallee() = std::move(callee);
  n->invArgs() = std::move(args);
  n->invArgNames() = std::move(argNames);
  return n;
}

NodeRef newFieldAccess(NodeRef target, std::string_view field, int64_t line, int64_t col,
                       std::string_view srcFile) {
  NodeRef n = makeB(nkFieldAccess, line, col, srcFile, target);
  n->faTarget() = std::move(target);
  n->faField().assign(field);
  return n;
}

NodeRef newHatch(std::string_view ns, int64_t line, int64_t col, NodeList args, bool isFn,
                 std::string_view carrier, int64_t stackMiB, std::string_view srcFile) {
  NodeRef n = make(nkHatch, line, col, srcFile);
  n->hatchNs().assign(ns);
  n->hatchArgs() = std::move(args);
  n->hatchIsFn() = isFn;
  n->hatchCarrier().assign(carrier);
  // Stored as passed, with no range check and no default filled in for zero or a negative number.
  n->hatchStackMiB() = stackMiB;
  return n;
}

NodeRef newSlice(NodeRef target, NodeRef start, NodeRef end, int64_t line, int64_t col,
                 std::string_view srcFile) {
  // target is the one child consulted for the file, and start and end are stored as they come, nil
  // included.
  NodeRef n = makeB(nkSlice, line, col, srcFile, target);
  n->sliceTarget() = std::move(target);
  n->sliceStart() = std::move(start);
  n->sliceEnd() = std::move(end);
  return n;
}

NodeRef newTry(NodeRef expr, int64_t line, int64_t col, std::string_view srcFile) {
  // As in the other constructors that use makeB, expr has to be read for its file before the next
  // line moves it away.
  NodeRef n = makeB(nkTry, line, col, srcFile, expr);
  n->tryExpr() = std::move(expr);
  return n;
}

}  // namespace ombrix
