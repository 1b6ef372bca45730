// The operator layer of the expression parser: one routine per precedence
// level from assignment down to the prefix operators, plus concatenation and
// the getline/getval forms. Right-associative chains (assignment, `^`,
// prefix operators) are folded iteratively so long chains cannot exhaust
// the stack.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_subscript.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

struct AssignRow {
  TokenKind tok;
  AssignOp op;
};
constexpr AssignRow kAssignOps[] = {
    {tkAssign, aoAssign},   {tkPlusAssign, aoAdd},    {tkMinusAssign, aoSub}, {tkStarAssign, aoMul},
    {tkSlashAssign, aoDiv}, {tkPercentAssign, aoMod}, {tkPowerAssign, aoPow},
};

struct BinRow {
  TokenKind tok;
  BinOp op;
};
constexpr BinRow kComparisonOps[] = {
    {tkEq, boEq}, {tkNe, boNe}, {tkLt, boLt}, {tkLe, boLe}, {tkGt, boGt}, {tkGe, boGe},
};
constexpr BinRow kMultiplicativeOps[] = {{tkStar, boMul}, {tkSlash, boDiv}, {tkPercent, boMod}};
constexpr BinRow kAdditiveOps[] = {{tkPlus, boAdd}, {tkMinus, boSub}};

// Tokens that start a juxtaposed concatenation operand (23 kinds), as a
// table indexed by kind: the test runs after every operand.
constexpr TokenKind kConcatStarts[] = {
    tkNumber, tkString,   tkEre,   tkName,      tkFuncName, tkBuiltin, tkGetline, tkGetval,
    tkLambda, tkComptime, tkQuote, tkMacroCall, tkBacktick, tkHatchKw, tkTrue,    tkFalse,
    tkPlus,   tkMinus,    tkNot,   tkIncr,      tkDecr,     tkLParen,  tkDollar,
};
static_assert(sizeof(kConcatStarts) / sizeof(kConcatStarts[0]) == 23);

constexpr std::array<bool, tokenKindCount> makeConcatStartTable() {
  std::array<bool, tokenKindCount> t{};
  for (TokenKind k : kConcatStarts) t[k] = true;
  return t;
}
constexpr std::array<bool, tokenKindCount> kIsConcatStart = makeConcatStartTable();

template <std::size_t N, class Row>
const Row* findRow(const Row (&table)[N], TokenKind k) {
  for (const Row& r : table)
    if (r.tok == k) return &r;
  return nullptr;
}

// A level keeps its own reference to the borrowed operand it resumes from.
NodeRef given(Node* left) { return NodeRef(left); }

UnOp unaryOpOf(TokenKind k) {
  if (k == tkMinus) return uoNeg;
  if (k == tkPlus) return uoPos;
  return uoNot;
}

// `name` or `name[i, ...]` after `| getline`; the cursor is on the name.
NodeRef parsePipedGetlineTarget(Parser& p) {
  if (checkToken(p, tkDollar)) return parsePrefix(p);
  if (!checkToken(p, tkName)) return NodeRef();
  const Token& tok = currentToken(p);
  std::string name = tok.text();
  const std::int64_t line = tok.line, col = tok.col;
  advance(p);
  if (!checkToken(p, tkLBracket)) return newVar(name, line, col);
  advance(p);
  NodeList subs;
  subs.push_back(parseExpression(p, true));
  while (checkToken(p, tkComma)) {
    advance(p);
    subs.push_back(parseExpression(p, true));
  }
  expectToken(p, tkRBracket, "']'");
  return newIndex(name, std::move(subs), line, col);
}

NodeRef parseArrowLambda(Parser& p, const ArrowLambdaParams& params, bool fullMode) {
  const Token& first = currentToken(p);
  const std::int64_t line = first.line, col = first.col;
  if (first.kind == tkLParen) {
    advance(p);
    while (!checkAnyToken(p, {tkRParen, tkEof})) advance(p);
    expectToken(p, tkRParen, "')' to close arrow lambda parameters");
  } else {
    advance(p);
  }
  skipNewlines(p);
  expectToken(p, tkArrow, "'->' in arrow lambda");
  NodeRef body = parseExpression(p, fullMode);
  NodeRef ret = newReturn(body, line, col);
  NodeRef block = newBlock(NodeList{ret}, line, col);
  NodeList defaults(params.names.size());
  return newLambda(params.names, std::move(defaults), block, line, col);
}

// After `( expr )` was read as the first operand of an `in` test: finish the
// levels between the primary and the comparison with it, exactly as if the
// chain had parsed the parenthesised primary itself.
NodeRef resumeAfterParenthesized(Parser& p, bool fullMode, NodeRef e) {
  e = parsePostfixSuffixes(p, e.get());
  if (isAssignableKind(e->kind()) &&
      !((e->kind() == nkVar || e->kind() == nkIndex) && p.lastPrimaryParenthesized)) {
    if (checkToken(p, tkIncr)) {
      advance(p);
      e = newPostIncr(e);
    } else if (checkToken(p, tkDecr)) {
      advance(p);
      e = newPostDecr(e);
    }
  }
  e = parsePower(p, e.get());
  e = parseMultiplicative(p, e.get());
  e = parseAdditive(p, e.get());
  e = parseConcat(p, e.get());
  e = parsePipeGetline(p, e.get());
  e = parseShift(p, fullMode, e.get());
  return parseComparison(p, fullMode, e.get());
}

}  // namespace

bool isAssignableKind(NodeKind kind) {
  return kind == nkVar || kind == nkField || kind == nkIndex || kind == nkFieldAccess ||
         kind == nkSlice;
}

bool canStartConcatOperand(const Parser& p) {
  TokenKind k = currentKind(p);
  if (p.unquoteDepth > 0 && k == tkBacktick) return false;
  return k < tokenKindCount && kIsConcatStart[k];
}

bool atShiftOperator(const Parser& p, bool fullMode) {
  if (!fullMode || p.dialect != dlDorrik) return false;
  const Token& cur = currentToken(p);
  if (cur.kind == tkAppend) return true;
  if (cur.kind != tkLt) return false;
  const Token& next = peekToken(p, 1);
  return next.kind == tkLt && next.line == cur.line && next.col == cur.col + 1;
}

// Level 1: arrow lambdas and assignment (right-associative, folded from
// the right after collecting the targets).
NodeRef parseExpression(Parser& p, bool fullMode) {
  ExpressionDepthGuard guard(p);
  // Each link of `a = b = ... = v` nests like `a = (b = (... = v))` and
  // costs every later pass as much, so the chain is held to the same bound.
  struct ChainLevels {
    Parser& p;
    std::int64_t n = 0;
    ~ChainLevels() { p.expressionDepth -= n; }
  } links{p};
  std::vector<std::pair<AssignOp, NodeRef>> targets;
  NodeRef value;
  for (;;) {
    ArrowLambdaParams lam = tryArrowLambdaParams(p);
    if (lam.found) {
      value = parseArrowLambda(p, lam, fullMode);
      break;
    }
    NodeRef lhs = parseRange(p, fullMode);
    const AssignRow* row =
        isAssignableKind(lhs->kind()) ? findRow(kAssignOps, currentKind(p)) : nullptr;
    if (!row) {
      value = std::move(lhs);
      break;
    }
    advance(p);
    if (!targets.empty()) {
      enterExpressionLevel(p);
      ++links.n;
    }
    targets.emplace_back(row->op, std::move(lhs));
  }
  while (!targets.empty()) {
    value = newAssign(targets.back().first, targets.back().second, value);
    targets.pop_back();
  }
  return value;
}

// Level 2: one `..` or `..<`.
NodeRef parseRange(Parser& p, bool fullMode) {
  NodeRef lo = parsePipeForward(p, fullMode);
  if (!checkAnyToken(p, {tkDotDot, tkDotDotLt})) return lo;
  const Token& op = currentToken(p);
  const bool halfOpen = op.kind == tkDotDotLt;
  const std::int64_t line = op.line, col = op.col;
  advance(p);
  NodeRef hi = parsePipeForward(p, fullMode);
  return newRange(lo, hi, halfOpen, line, col);
}

// Level 3: `|>`, left-associative.
NodeRef parsePipeForward(Parser& p, bool fullMode) {
  NodeRef left = parseTernary(p, fullMode);
  while (checkToken(p, tkPipeArrow)) left = parsePipeForwardCall(p, left.get());
  return left;
}

// Level 4: `?:`; both arms are full expressions, so it nests to the right.
NodeRef parseTernary(Parser& p, bool fullMode, Node* left) {
  NodeRef cond = left ? given(left) : parseOr(p, fullMode);
  if (!checkToken(p, tkQuestion)) return cond;
  advance(p);
  NodeRef thenValue = parseExpression(p, fullMode);
  expectToken(p, tkColon, "':' in ternary expression");
  NodeRef elseValue = parseExpression(p, fullMode);
  return newTernary(cond, thenValue, elseValue);
}

// The right operand of `||`, `&&`, a match or a comparison may be an
// assignment, as AWK's grammar reads `1 && x = 2`: the assignment takes the
// rest of the expression (`1 && (x = 2)`).
static NodeRef assignedOperand(Parser& p, bool fullMode, NodeRef operand) {
  const AssignRow* row =
      isAssignableKind(operand->kind()) ? findRow(kAssignOps, currentKind(p)) : nullptr;
  if (!row) return operand;
  advance(p);
  NodeRef value = parseExpression(p, fullMode);
  return newAssign(row->op, operand, value);
}

// `||`, `&&` and `&` are one shape: a left-associative chain of one operator
// over the next level down.
template <NodeRef (*Operand)(Parser&, bool, Node*)>
static NodeRef parseLeftChain(Parser& p, bool fullMode, Node* left, TokenKind op, BinOp bin,
                              bool assignable) {
  NodeRef l = left ? given(left) : Operand(p, fullMode, nullptr);
  while (checkToken(p, op)) {
    advance(p);
    NodeRef r = Operand(p, fullMode, nullptr);
    if (assignable) r = assignedOperand(p, fullMode, std::move(r));
    l = newBinary(bin, l, r);
  }
  return l;
}

NodeRef parseOr(Parser& p, bool fullMode, Node* left) {
  return parseLeftChain<parseAnd>(p, fullMode, left, tkOrOr, boOr, true);
}

NodeRef parseAnd(Parser& p, bool fullMode, Node* left) {
  return parseLeftChain<parseBitOr>(p, fullMode, left, tkAndAnd, boAnd, true);
}

// Level 7: `|` only in full mode, and never in front of getline/getval.
NodeRef parseBitOr(Parser& p, bool fullMode, Node* left) {
  NodeRef l = left ? given(left) : parseBitAnd(p, fullMode);
  if (!fullMode) return l;
  while (checkToken(p, tkPipe) && peekTokenKind(p, 1) != tkGetline &&
         peekTokenKind(p, 1) != tkGetval) {
    advance(p);
    l = newBinary(boBitOr, l, parseBitAnd(p, true));
  }
  return l;
}

NodeRef parseBitAnd(Parser& p, bool fullMode, Node* left) {
  return parseLeftChain<parseInTest>(p, fullMode, left, tkAmp, boBitAnd, false);
}

// Level 9: `in`, with `(i, j) in arr` and, in dorrik, `x in lo..hi`.
NodeRef parseInTest(Parser& p, bool fullMode, Node* left) {
  NodeRef x;
  if (left) {
    x = given(left);
  } else if (checkToken(p, tkLParen)) {
    // The subscript-list reading. The first expression inside is parsed
    // once: a failure there would recur identically when the group is
    // re-read as a parenthesised primary, and a lone `( e )` resumes the
    // chain with e, so nested parentheses are never parsed twice.
    ParserCheckpoint cp = saveCheckpoint(p);
    advance(p);
    NodeRef first = parseExpression(p, true);
    if (checkToken(p, tkRParen)) {
      advance(p);
      p.lastPrimaryParenthesized = true;
      x = resumeAfterParenthesized(p, fullMode, std::move(first));
    } else if (checkToken(p, tkComma)) {
      NodeList list;
      list.push_back(std::move(first));
      bool complete = false;
      try {
        while (checkToken(p, tkComma)) {
          advance(p);
          list.push_back(parseExpression(p, true));
        }
        complete = checkToken(p, tkRParen) && peekTokenKind(p, 1) == tkIn;
      } catch (const ParseError&) {
        complete = false;
      }
      if (complete) {
        advance(p);  // ')'
        advance(p);  // 'in'
        std::string arr = expectName(p);
        const std::int64_t line = list.front()->line, col = list.front()->col;
        x = newIn(std::move(list), arr, line, col);
        x = parseComparison(p, fullMode, x.get());
      } else {
        rollback(p, cp);
        x = parseComparison(p, fullMode);
      }
    } else {
      rollback(p, cp);
      x = parseComparison(p, fullMode);
    }
  } else {
    x = parseComparison(p, fullMode);
  }
  while (checkToken(p, tkIn)) {
    const Token& inTok = currentToken(p);
    const std::int64_t line = inTok.line, col = inTok.col;
    advance(p);
    if (p.dialect == dlDorrik) {
      NodeRef rhs = parseConcat(p);
      if (checkAnyToken(p, {tkDotDot, tkDotDotLt})) {
        const bool halfOpen = checkToken(p, tkDotDotLt);
        advance(p);
        NodeRef hi = parseConcat(p);
        x = newBinary(boAnd, newBinary(boGe, x, rhs), newBinary(halfOpen ? boLt : boLe, x, hi));
      } else if (rhs->kind() == nkVar) {
        x = newIn(NodeList{x}, rhs->varName(), line, col);
        x->inNsScope() = rhs->varNsScope();  // `k in ns.arr` keeps its namespace
      } else {
        err(p, "'in' expects an array name, or a range (lo..hi / lo..<hi)");
      }
    } else {
      std::string arr = expectName(p);
      x = newIn(NodeList{x}, arr, line, col);
    }
    // A membership test may be compared or matched further, as AWK's
    // grammar allows: `k in a == 0` is `(k in a) == 0`.
    x = parseComparison(p, fullMode, x.get());
  }
  return x;
}

namespace {

// At most one comparison; it binds tighter than `~` and `!~`, as in AWK.
NodeRef parseRelational(Parser& p, bool fullMode, Node* left) {
  NodeRef l = left ? given(left) : parseShift(p, fullMode);
  // Outside parentheses in print arguments only `>` is held back, for the
  // output redirection (and a dorrik `<<`, whose `>>` partner is one):
  // `print a == b` and `print a < b` compare, as every AWK reads them.
  const BinRow* row = findRow(kComparisonOps, currentKind(p));
  if (row && !fullMode && (row->tok == tkGt || (p.dialect == dlDorrik && atShiftOperator(p, true))))
    row = nullptr;
  if (row) {
    advance(p);
    NodeRef r = assignedOperand(p, fullMode, parseShift(p, fullMode));
    return newBinary(row->op, l, r);
  }
  return l;
}

}  // namespace

// Level 10: match operators over comparisons, left-associative:
// `a ~ b == c` is `a ~ (b == c)`, `a == b ~ c` is `(a == b) ~ c`.
NodeRef parseComparison(Parser& p, bool fullMode, Node* left) {
  NodeRef l = parseRelational(p, fullMode, left);
  while (checkAnyToken(p, {tkMatch, tkNotMatch})) {
    const bool negated = checkToken(p, tkNotMatch);
    advance(p);
    NodeRef r = assignedOperand(p, fullMode, parseRelational(p, fullMode, nullptr));
    l = newMatch(l, r, negated);
  }
  return l;
}

// Level 11: dorrik shifts, lowered to the lshift/rshift built-ins.
NodeRef parseShift(Parser& p, bool fullMode, Node* left) {
  NodeRef l = left ? given(left) : parsePipeGetline(p);
  while (atShiftOperator(p, fullMode)) {
    const Token& op = currentToken(p);
    const bool isRight = op.kind == tkAppend;
    const std::int64_t line = op.line, col = op.col;
    advance(p);
    if (!isRight) advance(p);
    NodeRef r = parsePipeGetline(p);
    l = newCall(isRight ? "rshift" : "lshift", NodeList{l, r}, true, line, col);
  }
  return l;
}

// Level 12: `cmd | getline [target]` and `cmd | getval(...)`.
NodeRef parsePipeGetline(Parser& p, Node* left) {
  NodeRef l = left ? given(left) : parseConcat(p);
  while (checkToken(p, tkPipe) &&
         (peekTokenKind(p, 1) == tkGetline || peekTokenKind(p, 1) == tkGetval)) {
    const Token& bar = currentToken(p);
    const std::int64_t line = bar.line, col = bar.col;
    const bool isGetval = peekTokenKind(p, 1) == tkGetval;
    advance(p);
    advance(p);
    if (isGetval) {
      GetvalArgs ga = parseGetvalArgs(p);
      l = newGetval(ga.target, gmCmd, l, ga.timeout, ga.nbytes, line, col);
    } else {
      NodeRef target = parsePipedGetlineTarget(p);
      l = newGetline(target, gmCmd, l, line, col);
    }
    // The result concatenates with what follows, as AWK's grammar reads
    // `cmd | getline x y`: `(cmd | getline x) y`.
    while (canStartConcatOperand(p)) l = newConcat(l, parseAdditive(p));
  }
  return l;
}

// Level 13: juxtaposition, left-associative.
NodeRef parseConcat(Parser& p, Node* left) {
  NodeRef l = left ? given(left) : parseAdditive(p);
  while (canStartConcatOperand(p)) l = newConcat(l, parseAdditive(p));
  return l;
}

NodeRef parseAdditive(Parser& p, Node* left) {
  NodeRef l = left ? given(left) : parseMultiplicative(p);
  while (const BinRow* row = findRow(kAdditiveOps, currentKind(p))) {
    advance(p);
    l = newBinary(row->op, l, parseMultiplicative(p));
  }
  return l;
}

NodeRef parseMultiplicative(Parser& p, Node* left) {
  NodeRef l = left ? given(left) : parseUnary(p);
  while (const BinRow* row = findRow(kMultiplicativeOps, currentKind(p))) {
    advance(p);
    l = newBinary(row->op, l, parseUnary(p));
  }
  return l;
}

// Level 16: prefix `+ - !` looser than `^`, `hatch`, dorrik `await`.
NodeRef parseUnary(Parser& p) {
  struct Pending {
    bool isAwait;
    UnOp op;
    std::int64_t line, col;
  };
  std::vector<Pending> ops;
  NodeRef operand;
  for (;;) {
    const Token& tok = currentToken(p);
    if (tok.kind == tkHatchKw) {
      operand = parseHatchExpr(p);
      break;
    }
    if (p.dialect == dlDorrik && (tok.kind == tkName || tok.kind == tkFuncName) &&
        tok.text() == "await") {
      TokenKind next = peekTokenKind(p, 1);
      if (next == tkNumber || next == tkString || next == tkName || next == tkFuncName ||
          next == tkBuiltin || next == tkHatchKw || next == tkNot || next == tkLParen ||
          next == tkDollar) {
        ops.push_back({true, uoNeg, tok.line, tok.col});
        advance(p);
        continue;
      }
    }
    if (tok.kind == tkPlus || tok.kind == tkMinus || tok.kind == tkNot) {
      ops.push_back({false, unaryOpOf(tok.kind), tok.line, tok.col});
      advance(p);
      continue;
    }
    operand = parsePower(p);
    break;
  }
  while (!ops.empty()) {
    const Pending& op = ops.back();
    if (op.isAwait)
      operand = newCall("await", NodeList{operand}, true, op.line, op.col);
    else
      operand = newUnary(op.op, operand, op.line, op.col);
    ops.pop_back();
  }
  return operand;
}

// Level 17: `^`, right-associative: collect the operands, fold from the right.
NodeRef parsePower(Parser& p, Node* left) {
  NodeRef base = left ? given(left) : parsePostfixIncDec(p);
  if (!checkToken(p, tkPower)) return base;
  NodeList operands;
  operands.push_back(std::move(base));
  while (checkToken(p, tkPower)) {
    advance(p);
    operands.push_back(parsePostfixIncDec(p));
  }
  NodeRef acc = std::move(operands.back());
  operands.pop_back();
  while (!operands.empty()) {
    acc = newBinary(boPow, operands.back(), acc);
    operands.pop_back();
  }
  return acc;
}

// Level 18: one postfix `++`/`--`; `(x)++` is not an increment of x.
NodeRef parsePostfixIncDec(Parser& p) {
  NodeRef e = parsePrefix(p);
  if (!isAssignableKind(e->kind())) return e;
  if ((e->kind() == nkVar || e->kind() == nkIndex) && p.lastPrimaryParenthesized) return e;
  if (checkToken(p, tkIncr)) {
    advance(p);
    return newPostIncr(e);
  }
  if (checkToken(p, tkDecr)) {
    advance(p);
    return newPostDecr(e);
  }
  return e;
}

// Level 19: prefix `+ - !`, `++ --` and `$`, binding to the nearest operand.
NodeRef parsePrefix(Parser& p) {
  struct Pending {
    TokenKind kind;
    std::int64_t line, col;
  };
  std::vector<Pending> ops;
  for (;;) {
    const Token& tok = currentToken(p);
    if (tok.kind == tkPlus || tok.kind == tkMinus || tok.kind == tkNot || tok.kind == tkIncr ||
        tok.kind == tkDecr) {
      ops.push_back({tok.kind, tok.line, tok.col});
      advance(p);
      continue;
    }
    break;
  }
  NodeRef e;
  if (checkToken(p, tkDollar)) {
    e = parseFieldRef(p);
  } else {
    e = parsePrimary(p);
    e = parsePostfixSuffixes(p, e.get());
  }
  while (!ops.empty()) {
    const Pending& op = ops.back();
    switch (op.kind) {
      case tkIncr:
      case tkDecr:
        if (!isAssignableKind(e->kind()))
          err(p, op.kind == tkIncr ? "prefix '++' requires an lvalue operand"
                                   : "prefix '--' requires an lvalue operand");
        e = op.kind == tkIncr ? newPreIncr(e, op.line, op.col) : newPreDecr(e, op.line, op.col);
        break;
      default:
        e = newUnary(unaryOpOf(op.kind), e, op.line, op.col);
        break;
    }
    ops.pop_back();
  }
  return e;
}

// `$` and its operand, as AWK's grammar reads it: a unary `+ - !` there
// takes a whole unary operand (`$+i++` is `$(+(i++))`), and a field inside
// takes the `++`/`--` that follows it (`$$0++` is `$(($0)++)`); the outer
// field's own increment is the caller's.
NodeRef parseFieldRef(Parser& p) {
  ExpressionDepthGuard guard(p);  // `$$$...` nests
  const Token& dollar = currentToken(p);
  const std::int64_t line = dollar.line, col = dollar.col;
  advance(p);
  NodeRef operand;
  if (checkToken(p, tkDollar)) {
    operand = parseFieldRef(p);
    if (checkToken(p, tkIncr)) {
      advance(p);
      operand = newPostIncr(operand);
    } else if (checkToken(p, tkDecr)) {
      advance(p);
      operand = newPostDecr(operand);
    }
  } else if (checkAnyToken(p, {tkPlus, tkMinus, tkNot})) {
    operand = parseUnary(p);
  } else {
    operand = parsePrefix(p);
  }
  return newField(operand, line, col);
}

NodeRef parseGetlineTarget(Parser& p) {
  if (checkToken(p, tkDollar)) return parsePrefix(p);
  if (!checkToken(p, tkName)) return NodeRef();
  const Token& tok = currentToken(p);
  std::string name = tok.text();
  const std::int64_t line = tok.line, col = tok.col;
  advance(p);
  if (!checkToken(p, tkLBracket)) return newVar(name, line, col);
  return parseSubscripted(p, name, line, col);
}

GetvalArgs parseGetvalArgs(Parser& p) {
  GetvalArgs out;
  expectToken(p, tkLParen, "'(' after getval");
  out.target = parseGetlineTarget(p);
  if (!out.target) err(p, "getval requires a variable as its first argument");
  if (checkToken(p, tkComma)) {
    advance(p);
    out.timeout = parseExpression(p, true);
    if (checkToken(p, tkComma)) {
      advance(p);
      out.nbytes = parseExpression(p, true);
    }
  }
  expectToken(p, tkRParen, "')' to close getval arguments");
  return out;
}

NodeRef parseGetline(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeRef target = parseGetlineTarget(p);
  if (checkToken(p, tkLt)) {
    advance(p);
    ExpressionDepthGuard guard(p);  // `getline < getline < ...` nests
    NodeRef source = parseConcat(p);
    return newGetline(target, gmFile, source, line, col);
  }
  return newGetline(target, gmSimple, NodeRef(), line, col);
}

NodeRef parseGetval(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  GetvalArgs ga = parseGetvalArgs(p);
  if (checkToken(p, tkLt)) {
    advance(p);
    ExpressionDepthGuard guard(p);
    NodeRef source = parseConcat(p);
    return newGetval(ga.target, gmFile, source, ga.timeout, ga.nbytes, line, col);
  }
  return newGetval(ga.target, gmSimple, NodeRef(), ga.timeout, ga.nbytes, line, col);
}

}  // namespace ombrix
