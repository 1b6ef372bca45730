// The statement layer: the dispatcher every body goes through, blocks, the
// control-flow statements (if, while, do, delete, assert) and the for loop
// with its parse-time lowering of counting and collection loops.
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Words such as `let`, `select` and `namespace` can arrive as plain names, so they are recognised
// by their text, and the kind test keeps a token of another kind with the same text from matching.
bool isNameWord(const Token& t, std::string_view word) {
  return t.kind == tkName && t.text() == word;
}

bool isNameLike(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// kelso: the name `let` before a name is a declaration.
bool kelsoLetAhead(const Parser& p) {
  return p.dialect == dlCommon2024 && isNameWord(currentToken(p), "let") &&
         peekTokenKind(p, 1) == tkName;
}

// Where a statement ends without a value (`return`, `exit`, assert parts).
bool atStatementEnd(const Parser& p) {
  return checkAnyToken(p, {tkEof, tkNewline, tkDirectiveClose, tkRBrace, tkSemicolon});
}

// A compound statement that ends in a closing brace or in the `;` of an
// empty body (and a do-while, which ends in its condition) may be followed
// by the next statement on the same line; one whose unbraced body ends
// otherwise needs a terminator, as in every AWK (`if (x) a = 1 b = 2` is
// an error, not two statements).
bool endsInBrace(const Parser& p, const Node& n) {
  switch (n.kind()) {
    case nkDoWhile:
      return true;
    case nkBlock:
    case nkIf:
    case nkWhile:
    case nkForC:
    case nkForIn: {
      // Offset -1 is the token consumed last, so the test is on how the source ended and not on
      // the tree. `while (x) { n++ }` ends in `}` and another statement may follow directly;
      // `while (x) n++` ends in `++` and needs a terminator.
      TokenKind last = peekTokenKind(p, -1);
      return last == tkRBrace || last == tkSemicolon;
    }
    default:
      return false;
  }
}

NodeRef parseValueStatement(Parser& p, TokenKind kind) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  // Stays null when the keyword is followed at once by a line end, `;`, `}` or the end of input,
  // so a bare `return` or `exit` still gets its node.
  NodeRef value;
  if (!atStatementEnd(p)) value = parseExpression(p, true);
  return kind == tkReturn ? newReturn(value, line, col) : newExit(value, line, col);
}

NodeRef parseFreezeStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeRef target = parseExpression(p, true);
  return newFreeze(target, line, col);
}

NodeRef parseSimpleKeyword(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  // Copied because the switch runs after advance. Its default branch stands for nextfile, the one
  // remaining kind that parseStatement sends here.
  const TokenKind kind = kw.kind;
  advance(p);
  switch (kind) {
    case tkBreak:
      return newBreak(line, col);
    case tkContinue:
      return newContinue(line, col);
    case tkNext:
      return newNext(line, col);
    default:
      return newNextfile(line, col);
  }
}

// Gives `while (x);` a real, empty block as its body instead of a null. Loose semicolons between
// the statements of a block do not get this far, since parseBlock skips them as separators.
NodeRef parseEmptyStatement(Parser& p) {
  const Token& semi = currentToken(p);
  const std::int64_t line = semi.line, col = semi.col;
  advance(p);
  return newBlock({}, line, col);
}

bool atAssignOperator(const Parser& p) {
  // A range test on the enum, which holds as long as the assignment tokens stay contiguous; a new
  // one must be placed between these two ends.
  const TokenKind k = currentKind(p);
  return k >= tkAssign && k <= tkPowerAssign;
}

// `x = 1 y = 2`: the concatenation took `y`, which is really the target of
// a second assignment. Give `y` back, so the caller reports the missing
// terminator at the second statement rather than at its `=`.
NodeRef releaseTrailingTarget(Parser& p, NodeRef e) {
  if (!e || !atAssignOperator(p)) return e;
  Node* assign = nullptr;
  Node* cur = e.get();
  // For `x = 1 y = 2` the tree so far is `x = (1 y)` and the parser stands at the second `=`. The
  // walk follows the right-hand sides down, so for `a = b = 1 y = 2` assign ends on the assignment
  // to b, whose value is the one to shorten.
  while (cur->kind() == nkAssign) {
    assign = cur;
    cur = cur->asgnValue().get();
  }
  if (cur->kind() != nkConcat) return e;
  const Node* target = cur->catR().get();
  if (!isAssignableKind(target->kind())) return e;
  // The target's token is found by walking back to the one with the same line and column. Setting
  // p.pos there makes parseBlock meet `y` where it wants a terminator.
  std::int64_t i = p.pos - 1;
  while (i >= 0 && (p.tokens[i].line != target->line || p.tokens[i].col != target->col)) --i;
  if (i < 0) return e;
  p.pos = i;
  NodeRef left = cur->catL();
  // In `1 y = 2` no assignment encloses the concatenation, so its left half is the whole result.
  // Otherwise the innermost assignment is changed in place, its value going from `1 y` to `1`, and
  // the outer tree is returned.
  if (!assign) return left;
  assign->asgnValue() = left;
  return e;
}

NodeRef parseExpressionStatement(Parser& p) {
  NodeRef e = releaseTrailingTarget(p, parseExpression(p, true));
  return newExprStmt(e);
}

// Helpers of the loop lowerings: every generated node sits at the `for`.
struct LoweringSite {
  std::int64_t line;
  std::int64_t col;

  NodeRef var(const std::string& name) const { return newVar(name, line, col); }
  NodeRef num(double v, std::string_view text) const { return newNumber(v, text, line, col); }
  NodeRef builtin(std::string_view name, NodeList args) const {
    return newCall(name, std::move(args), true, line, col);
  }
  NodeRef assign(const std::string& name, NodeRef value) const {
    return newAssign(aoAssign, var(name), std::move(value));
  }
  NodeRef assignStmt(const std::string& name, NodeRef value) const {
    return newExprStmt(assign(name, std::move(value)));
  }
  // Builds the sum without storing it; the loop lowerings wrap it in assign to form their step.
  NodeRef plusOne(const std::string& name) const {
    return newBinary(boAdd, var(name), num(1, "1"));
  }
};

// Splices the statements of a block into the list instead of nesting the block, so they follow the
// generated assignments directly. A null body adds nothing.
void appendBodyStatements(NodeList& out, const NodeRef& body) {
  if (body && body->kind() == nkBlock) {
    for (const NodeRef& s : body->blkStmts()) out.push_back(s);
  } else if (body) {
    out.push_back(body);
  }
}

}  // namespace

void errNotSupported(const Parser& p, std::string_view construct) {
  err(p, std::string(construct) + " is not supported yet");
}

// Requires a name after the word, so `let = 5` still treats `let` as a variable. In plain AWK `let
// x` would read as a concatenation of two variables; the callers report an error instead.
bool atPosixLet(const Parser& p) {
  return isPosixDialect(p.dialect) && isNameWord(currentToken(p), "let") &&
         peekTokenKind(p, 1) == tkName;
}

// Looks at three tokens, so a variable called `namespace` is not mistaken for the block form
// unless both a name and a `{` follow it.
bool atPosixNamespace(const Parser& p) {
  return isPosixDialect(p.dialect) && isNameWord(currentToken(p), "namespace") &&
         isNameLike(peekTokenKind(p, 1)) && peekTokenKind(p, 2) == tkLBrace;
}

// Joins the hidden prefix, the kind and a counter: with the counter at 7, the kind `for_idx` gives
// `__ombrix_for_idx_8`. The counter lives in the parser and is shared between kinds, so names made
// one after another differ in their number even when the kind is the same.
std::string freshName(Parser& p, std::string_view kind) {
  static constexpr std::string_view kHidden = "__ombrix_";
  // The token list is searched once, on the first call, for names that already begin with the
  // hidden prefix. Tokens added after that scan are not taken into account.
  if (!p.reservedHiddenNamesScanned) {
    for (const Token& t : p.tokens) {
      if ((t.kind == tkName || t.kind == tkFuncName || t.kind == tkBuiltin) &&
          t.text().compare(0, kHidden.size(), kHidden) == 0)
        p.reservedHiddenNames.insert(t.text());
    }
    p.reservedHiddenNamesScanned = true;
  }
  std::string prefix(kHidden);
  prefix += kind;
  prefix += '_';
  // Steps over a name the program already uses: if the source contains `__ombrix_for_idx_8`, the
  // next turn returns `__ombrix_for_idx_9`.
  for (;;) {
    ++p.tempCounter;
    std::string name = prefix + std::to_string(p.tempCounter);
    if (!p.reservedHiddenNames.count(name)) return name;
  }
}

// ------------------------------------------------------------ dispatcher

namespace {

// Deeper nesting than any real program has; recursion beyond it would risk
// the stack of the parsing thread.
constexpr std::int64_t kMaxStatementDepth = 1000;

struct StatementDepthGuard {
  Parser& p;
  explicit StatementDepthGuard(Parser& parser) : p(parser) {
    // Level 1000 is accepted and level 1001 is rejected. The count is taken back before err
    // because the destructor does not run for an object whose constructor throws, and the depth
    // would stay one too high.
    if (++p.statementDepth > kMaxStatementDepth) {
      --p.statementDepth;
      err(p, "statements nested too deeply (more than " + std::to_string(kMaxStatementDepth) +
                 " levels)");
    }
  }
  ~StatementDepthGuard() { --p.statementDepth; }
  StatementDepthGuard(const StatementDepthGuard&) = delete;
  StatementDepthGuard& operator=(const StatementDepthGuard&) = delete;
};

}  // namespace

// Chooses a parser by looking at the current token without consuming it, so the chosen parser
// starts at its own keyword. The tests before the switch handle what the token kind alone cannot
// decide; a token that no case claims starts an expression statement.
NodeRef parseStatement(Parser& p) {
  // Lives until the chosen parser returns, so the count follows the recursion. In `while (x) if
  // (y) { n++ }` the loop is level 1, the `if` 2, the block 3 and `n++` 4.
  const StatementDepthGuard depth(p);
  const Token& tok = currentToken(p);
  const Dialect d = p.dialect;

  if (tok.kind == tkAttribute && tok.text() == "no_vectorize") return parseNoVectorizeLoop(p);
  if (atPosixLet(p)) errAt(tok.line, tok.col, "'let' is not valid in the posix dialect");
  if (atPosixNamespace(p))
    errAt(tok.line, tok.col, "'namespace' blocks are not valid in the posix dialect");
  if (kelsoLetAhead(p)) return parseDeclaration(p);
  // Stands before the dorrik words below, so `select: ...` is read as a name with a type
  // annotation and not as a select block.
  if (tok.kind == tkName && peekTokenKind(p, 1) == tkColon) {
    if (isPosixDialect(d))
      errAt(tok.line, tok.col, "type annotations are not valid in the posix dialect");
    return parseTypedStatement(p);
  }
  if (d == dlDorrik) {
    if ((tok.kind == tkName || tok.kind == tkFuncName) && tok.text() == "register_patterns")
      return parseRegisterPatterns(p);
    // `select` needs its `{`, and `with` needs both `arena` and `{`, to act as a keyword. Without
    // them the token goes on to the switch as an ordinary name.
    if (isNameWord(tok, "select") && peekTokenKind(p, 1) == tkLBrace) return parseSelect(p);
    if (isNameWord(tok, "with") && isNameWord(peekToken(p, 1), "arena") &&
        peekTokenKind(p, 2) == tkLBrace)
      return parseArenaBlock(p);
  }

  switch (tok.kind) {
    case tkLet:
    case tkLocal:
    case tkStatic:
    case tkFrozen:
    case tkFinal:
      return parseDeclaration(p);
    case tkIf:
      return parseIfStmt(p);
    case tkWhile:
      return parseWhileStmt(p);
    case tkDo:
      return parseDoWhileStmt(p);
    case tkFor:
      return parseForStmt(p);
    case tkWhen:
      return parseWhenStmt(p);
    case tkCase:
      return parseCaseStmt(p);
    case tkDelete:
      return parseDeleteStmt(p);
    case tkPrint:
      return parsePrintStmt(p);
    case tkPrintf:
      return parsePrintfStmt(p);
    case tkDirectiveAssert:
      return parseAssertStmt(p);
    case tkStructKw:
    case tkDirectiveStruct:
      return parseStructDecl(p);
    case tkEnumKw:
    case tkDirectiveEnum:
      return parseEnumDecl(p);
    case tkTrait:
      return parseTraitDecl(p);
    case tkImpl:
      return parseImplBlock(p);
    case tkDirectiveDef:
    case tkDirectiveConst:
    case tkDirectiveUndef:
      return parseMacroDirective(p);
    case tkPragmaKw:
    case tkDirectiveError:
    case tkDirectiveRequireEnv:
    case tkDirectiveDnl:
    case tkDirectivePragma:
    case tkDirectiveDebug:
      return parseDirectiveStmt(p, false);
    case tkDirectiveIf:
      return parseCompileIf(p, false);
    case tkExport:
      return parseExport(p);
    case tkLBrace:
      return parseBlock(p);
    case tkSemicolon:
      return parseEmptyStatement(p);
    case tkBreak:
    case tkContinue:
    case tkNext:
    case tkNextfile:
      return parseSimpleKeyword(p);
    case tkReturn:
    case tkExit:
      return parseValueStatement(p, tok.kind);
    case tkFreeze:
      return parseFreezeStmt(p);
    // From here to the default the kinds are errors once they reach the dispatcher, so a parser
    // that accepts one of them must consume it before calling parseStatement. The cases have no
    // break and rely on err not returning.
    case tkFallthrough:
      err(p, "'fallthrough' is only valid as the last statement of a plain-value case arm");
    case tkDirectiveElif:
      err(p, ":>elif without matching :>if");
    case tkDirectiveElse:
      err(p, ":>else without matching :>if");
    case tkDirectiveEnd:
      err(p, ":>end without matching :>if");
    case tkDirectiveOverrideBuiltin:
      err(p,
          ":>override_builtin is only valid immediately before a top-level or namespace "
          "function definition");
    case tkDirectiveCmd:
      err(p, ":>cmd has been removed; use procedural macros (macro <name>(...) / fn) instead");
    default:
      return parseExpressionStatement(p);
  }
}

// Expects the parser at `{` and leaves it past the matching `}`. If the brace is missing, the loop
// stops at the end of input and the last expectToken reports it.
NodeRef parseBlock(Parser& p) {
  const Token& open = currentToken(p);
  const std::int64_t line = open.line, col = open.col;
  expectToken(p, tkLBrace, "'{' to start block");
  skipSeparators(p);
  NodeList stmts;
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    stmts.push_back(parseStatement(p));
    if (checkToken(p, tkRBrace) || checkToken(p, tkEof)) break;
    if (checkAnyToken(p, {tkNewline, tkSemicolon})) {
      skipSeparators(p);
      continue;
    }
    // Reached when neither a separator nor the end of the block follows the statement. `if (x) {
    // n++ } m++` passes, while `x = 1 y = 2` fails here with the parser at `y`, where
    // releaseTrailingTarget put it.
    if (!endsInBrace(p, *stmts.back()))
      err(p, "expected statement terminator ('\\n' or ';') or '}'");
  }
  expectToken(p, tkRBrace, "'}' to close block");
  return newBlock(std::move(stmts), line, col);
}

// ------------------------------------------------------ control flow

namespace {

// The separators between a body and its `else`, or a do body and its
// `while`. POSIX takes one `;` there only after a simple statement, never
// after a `}`: gawk, mawk and the one true awk reject `{ n++ }; else` and
// `n++;; else`, so the posix dialects do too.
void skipSeparatorsBeforeContinuation(Parser& p, TokenKind continuation, const char* word) {
  if (!isPosixDialect(p.dialect)) {
    skipSeparators(p);
    return;
  }
  // Looks at the last token of the body. After a simple statement such as `n++` one `;` is taken
  // here; after a `}` it is left standing for the check further down.
  const bool afterBrace = p.pos > 0 && p.tokens[size_t(p.pos - 1)].kind == tkRBrace;
  if (!afterBrace && checkToken(p, tkSemicolon)) advance(p);
  skipNewlines(p);
  if (!checkToken(p, tkSemicolon)) return;
  // A trial read past the extra separators. If the awaited word comes next, the `;` is what the
  // dialect forbids, and p.pos goes back first so that the error is reported there. If it does
  // not, the position is restored as well and the caller deals with the `;`.
  const std::int64_t mark = p.pos;
  skipSeparators(p);
  const bool reached = checkToken(p, continuation);
  p.pos = mark;
  if (reached)
    err(p, std::string(afterBrace ? "a `;` after `}` before `" : "a second `;` before `") + word +
               "` is not valid in the posix dialect");
}

}  // namespace

// Expects the current token to be the `if`. An inner `if` without braces looks for its `else`
// before the outer one does, so in `if (a) if (b) x; else y` the `else` belongs to b.
NodeRef parseIfStmt(Parser& p) {
  // An `else if` chain is read in a loop rather than by recursion, so long
  // generated chains neither deepen the stack nor count as nesting.
  struct Arm {
    std::int64_t line;
    std::int64_t col;
    NodeRef cond;
    NodeRef thenBranch;
  };
  std::vector<Arm> arms;
  NodeRef elseBranch;
  for (;;) {
    const Token& kw = currentToken(p);
    Arm arm{kw.line, kw.col, nullptr, nullptr};
    advance(p);
    expectToken(p, tkLParen, "'(' after if");
    arm.cond = parseExpression(p, true);
    expectToken(p, tkRParen, "')' to close if condition");
    arm.thenBranch = parseStatement(p);
    arms.push_back(std::move(arm));
    // Taken before the separators are skipped. Without going back to it, the line end after `if
    // (x) a = 1` would be lost and parseBlock would report a missing terminator before the next
    // statement.
    const std::int64_t mark = p.pos;
    skipSeparatorsBeforeContinuation(p, tkElse, "else");
    if (!checkToken(p, tkElse)) {
      p.pos = mark;  // the separators belong to the caller
      break;
    }
    advance(p);
    // On `else if` the loop goes round again with the parser at the `if`; another kind of
    // statement is the final branch and ends the chain.
    if (!checkToken(p, tkIf)) {
      elseBranch = parseStatement(p);
      break;
    }
  }
  // Builds from the last arm outwards, the finished node becoming the else branch of the arm
  // before it. With arms a and b and a final branch e, the steps are e, then `if (b) ... else e`,
  // then the `if` on a around that. Without a final `else` it starts from null.
  NodeRef node = std::move(elseBranch);
  for (auto arm = arms.rbegin(); arm != arms.rend(); ++arm)
    node = newIf(arm->cond, arm->thenBranch, node, arm->line, arm->col);
  return node;
}

NodeRef parseWhileStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  expectToken(p, tkLParen, "'(' after while");
  NodeRef cond = parseExpression(p, true);
  expectToken(p, tkRParen, "')' to close while condition");
  // Read through parseStatement, so a block, a single statement or a lone `;` will do, and the
  // body counts as one more nesting level.
  NodeRef body = parseStatement(p);
  return newWhile(cond, body, line, col);
}

NodeRef parseDoWhileStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeRef body = parseStatement(p);
  // Allows `do n++; while (n < 5)` and a `while` on the next line. No position is kept to return
  // to, unlike after an `if`, because a do body without its `while` is an error.
  skipSeparatorsBeforeContinuation(p, tkWhile, "while");
  expectToken(p, tkWhile, "'while' to close do-loop");
  expectToken(p, tkLParen, "'(' after while");
  NodeRef cond = parseExpression(p, true);
  expectToken(p, tkRParen, "')' to close while condition");
  return newDoWhile(body, cond, line, col);
}

NodeRef parseDeleteStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  std::string arr = expectName(p);
  // Left empty for `delete a`, which has no subscript. `delete a[1, 2]` gives two entries, which
  // are passed on separately and not joined into one key here.
  NodeList indices;
  if (checkToken(p, tkLBracket)) {
    advance(p);
    indices.push_back(parseExpression(p, true));
    while (checkToken(p, tkComma)) {
      advance(p);
      indices.push_back(parseExpression(p, true));
    }
    expectToken(p, tkRBracket, "']'");
  }
  return newDelete(arr, std::move(indices), line, col);
}

NodeRef parseAssertStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  // Tested ahead of parseExpression so that a bare assert gets a message of its own; the part
  // after the comma is treated the same way below.
  if (atStatementEnd(p)) err(p, "expected an expression after assert");
  NodeRef cond = parseExpression(p, true);
  NodeRef msg;
  if (checkToken(p, tkComma)) {
    advance(p);
    if (atStatementEnd(p)) err(p, "expected a message after ',' in assert");
    msg = parseExpression(p, true);
  }
  expectDirectiveEnd(p, "assert");
  return newAssert(cond, msg, line, col);
}

// ------------------------------------------------------------ for loops

NodeRef lowerForPairs(Parser& p, const std::string& keyVar, const std::string& valueVar,
                      const NodeRef& coll, const NodeRef& body, std::int64_t line,
                      std::int64_t col) {
  // The generated block saves the collection, its length and its keys, decides where the values
  // come from, then counts an index from 0 up to the length. A length of 3 gives indexes 0, 1 and
  // 2; a length of 0 runs no pass.
  const LoweringSite at{line, col};
  // New names for each lowered loop keep a nested loop from overwriting the state of the one
  // around it.
  const std::string collName = freshName(p, "for_coll");
  const std::string lenName = freshName(p, "for_len");
  const std::string keysName = freshName(p, "for_keys");
  const std::string isDictName = freshName(p, "for_isdict");
  const std::string idxName = freshName(p, "for_idx");
  const std::string valsName = freshName(p, "for_vals");

  NodeList stmts;
  StrList hidden{collName, lenName, keysName, isDictName, idxName, valsName};
  // A key with the hidden prefix, such as parseForStmt makes for `for v in coll`, is declared
  // along with the other helpers. Other key names and valueVar are not declared here.
  if (keyVar.rfind("__ombrix_", 0) == 0) hidden.push_back(keyVar);
  declareHiddenLocals(p, hidden, line, col, stmts);
  // Stored first so that the collection expression, which may have side effects, is evaluated once
  // and not on each use below.
  stmts.push_back(at.assignStmt(collName, coll));
  stmts.push_back(at.assignStmt(lenName, at.builtin("length", {at.var(collName)})));
  stmts.push_back(at.assignStmt(keysName, at.builtin("keys", {at.var(collName)})));
  // A collection is treated as keyed when it has as many keys as elements and at least one of
  // them. An empty one therefore takes the positional side, where the loop makes no pass anyway.
  NodeRef sameLength = newBinary(boEq, at.builtin("length", {at.var(keysName)}), at.var(lenName));
  NodeRef nonEmpty = newBinary(boGt, at.var(lenName), at.num(0, "0"));
  stmts.push_back(at.assignStmt(isDictName, newBinary(boAnd, sameLength, nonEmpty)));
  // A keyed collection's values stand at its keys' positions: read by key, a
  // set (keyed by its members) would be read at a member taken as a position.
  // The choice is the lowering's, not the user's: marked, so that metrics
  // do not count it.
  NodeRef pickVals =
      newTernary(at.var(isDictName), at.builtin("values", {at.var(collName)}), at.var(collName));
  pickVals->desugared = true;
  NodeRef valsStmt = at.assignStmt(valsName, pickVals);
  valsStmt->desugared = true;
  stmts.push_back(valsStmt);

  NodeList loopStmts;
  // With the index at 1, a keyed collection gives entry 1 of the saved key list as the key, and a
  // positional one gives the number 1 itself.
  NodeRef pickKey =
      newIf(at.var(isDictName),
            at.assignStmt(keyVar, at.builtin("get_path", {at.var(keysName), at.var(idxName)})),
            at.assignStmt(keyVar, at.var(idxName)), line, col);
  pickKey->desugared = true;
  loopStmts.push_back(pickKey);
  loopStmts.push_back(
      at.assignStmt(valueVar, at.builtin("get_path", {at.var(valsName), at.var(idxName)})));
  appendBodyStatements(loopStmts, body);

  // The step stands in the loop's third part, so a `continue` in the user's body still advances
  // the index. As the index is a hidden variable, assigning to the key in the body does not
  // disturb the count.
  NodeRef loop =
      newForC(at.assign(idxName, at.num(0, "0")), newBinary(boLt, at.var(idxName), at.var(lenName)),
              at.assign(idxName, at.plusOne(idxName)), newBlock(std::move(loopStmts), line, col),
              line, col);
  loop->desugared = true;
  stmts.push_back(loop);
  return newBlock(std::move(stmts), line, col);
}

namespace {

// `for k, v in coll` after the optional `(`: key, value, collection.
struct PairHeader {
  std::string key;
  std::string value;
  NodeRef coll;
};

PairHeader parsePairHeader(Parser& p) {
  // Starts at the key's name, with an opening `(` already consumed, and stops after the
  // collection; the caller reads the `)` if there is one.
  PairHeader h;
  h.key = expectName(p);
  expectToken(p, tkComma, "',' in for-in pair iteration header");
  h.value = expectName(p);
  expectToken(p, tkIn, "'in' in for-in pair iteration header");
  h.coll = parseExpression(p, true);
  return h;
}

NodeRef lowerCountingLoop(const std::string& var, const Node& range, const NodeRef& body,
                          std::int64_t line, std::int64_t col) {
  const LoweringSite at{line, col};
  NodeRef init = at.assign(var, range.rangeLo());
  // With bounds 1 and 4, a half-open range tests `<` and yields 1, 2, 3, while a closed one tests
  // `<=` and yields 4 as well. The upper bound's expression becomes part of the condition, so it
  // is evaluated again before each pass. The counter is the user's own variable and holds 5 after
  // the closed loop has run out.
  NodeRef cond = newBinary(range.rangeHalfOpen() ? boLt : boLe, at.var(var), range.rangeHi());
  NodeRef post = at.assign(var, at.plusOne(var));
  return newForC(init, cond, post, body, line, col);
}

// Without a closing `)` the lexer keeps the line end after the header; the
// body may still stand on the next line, as after `while (...)`.
NodeRef parseUnparenthesizedLoopBody(Parser& p) {
  skipNewlines(p);
  return parseStatement(p);
}

NodeRef parseCStyleFor(Parser& p, std::int64_t line, std::int64_t col) {
  // Each of the three parts may be missing and is then null, as in `for (;;)`. Whether a part is
  // there is decided by looking for the token that would end it. Newlines are skipped after both
  // semicolons, so a long header may be split there.
  NodeRef init;
  if (checkAnyToken(p, {tkLet, tkFrozen, tkFinal}))
    init = parseDeclaration(p);
  else if (!checkToken(p, tkSemicolon))
    init = parseExpression(p, true);
  expectToken(p, tkSemicolon, "';' in for header");
  skipNewlines(p);
  NodeRef cond;
  if (!checkToken(p, tkSemicolon)) cond = parseExpression(p, true);
  expectToken(p, tkSemicolon, "';' in for header");
  skipNewlines(p);
  NodeRef post;
  if (!checkToken(p, tkRParen)) post = parseExpression(p, true);
  expectToken(p, tkRParen, "')' to close for header");
  NodeRef body = parseStatement(p);
  return newForC(init, cond, post, body, line, col);
}

}  // namespace

// Tells the forms apart by lookahead. `k, v` marks a pair loop with or without parentheses, a bare
// `v in` is a range or collection loop, and after a consumed `(` there remain `(k in arr)` and the
// C-style header.
NodeRef parseForStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);

  if (atPosixLet(p)) {
    const Token& let = currentToken(p);
    errAt(let.line, let.col, "'let' is not valid in the posix dialect");
  }
  if (checkToken(p, tkName) && peekTokenKind(p, 1) == tkComma) {
    PairHeader h = parsePairHeader(p);
    NodeRef body = parseUnparenthesizedLoopBody(p);
    return lowerForPairs(p, h.key, h.value, h.coll, body, line, col);
  }
  if (checkToken(p, tkLParen) && peekTokenKind(p, 1) == tkName && peekTokenKind(p, 2) == tkComma) {
    advance(p);
    PairHeader h = parsePairHeader(p);
    expectToken(p, tkRParen, "')' to close for-in header");
    NodeRef body = parseStatement(p);
    return lowerForPairs(p, h.key, h.value, h.coll, body, line, col);
  }
  if (checkToken(p, tkName) && peekTokenKind(p, 1) == tkIn) {
    std::string var = expectName(p);
    advance(p);  // in
    NodeRef source = parseExpression(p, true);
    NodeRef body = parseUnparenthesizedLoopBody(p);
    // A range becomes a plain counting loop. Another source goes through the pair lowering with a
    // made-up key, since the user named just the value.
    if (source->kind() == nkRange) return lowerCountingLoop(var, *source, body, line, col);
    std::string hiddenKey = freshName(p, "for_elem");
    return lowerForPairs(p, hiddenKey, var, source, body, line, col);
  }
  expectToken(p, tkLParen, "'(' after for");
  // This form keeps a node of its own instead of being lowered, and its source must be a plain
  // name, not an expression. Once `name in` is seen after the `(`, the header can no longer be
  // read as a C-style one.
  if (checkToken(p, tkName) && peekTokenKind(p, 1) == tkIn) {
    std::string var = expectName(p);
    advance(p);  // in
    std::string arr = expectName(p);
    expectToken(p, tkRParen, "')' to close for-in header");
    NodeRef body = parseStatement(p);
    return newForIn(var, arr, body, line, col);
  }
  return parseCStyleFor(p, line, col);
}

}  // namespace ombrix
