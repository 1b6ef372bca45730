// The case statement: its arm patterns, the trial parse that tells where an
// arm starts, and the lowering into plain blocks, flags and conditionals, so
// that no later stage needs a node kind of its own for it.
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

bool isNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// Accepts an empty run, so callers need not check for a separator first.
void skipCaseSeparators(Parser& p) {
  while (checkAnyToken(p, {tkNewline, tkDirectiveClose, tkSemicolon})) advance(p);
}

// One arm as the case statement collects it: its pattern plus what follows.
struct CaseArm {
  CaseArmPattern label;
  NodeRef body;
  // Null when the arm has no `if`; both lowerings test for that.
  NodeRef guard;
  bool hasFallthrough = false;
  // The position is kept because checkCaseArms can judge the fallthrough only after every arm has
  // been parsed.
  std::int64_t fallthroughLine = 0;
  std::int64_t fallthroughCol = 0;
};

// Every generated node sits at the `case` keyword.
struct CaseSite {
  std::int64_t line;
  std::int64_t col;

  NodeRef var(const std::string& name) const { return newVar(name, line, col); }
  // Makes just the constants 0 and 1: any nonzero v becomes 1.
  NodeRef num(int v) const {
    return v ? newNumber(1, "1", line, col) : newNumber(0, "0", line, col);
  }
  NodeRef assignStmt(const std::string& name, NodeRef value) const {
    return newExprStmt(newAssign(aoAssign, var(name), std::move(value)));
  }
  NodeRef notVar(const std::string& name) const { return newUnary(uoNot, var(name), line, col); }
  // There is no else branch; the lowerings keep arms exclusive through flag variables instead.
  NodeRef ifThen(NodeRef cond, NodeRef then) const {
    NodeRef n = newIf(std::move(cond), std::move(then), nullptr, line, col);
    n->desugared = true;
    return n;
  }
  NodeRef block(NodeList stmts) const { return newBlock(std::move(stmts), line, col); }
};

}  // namespace

// ------------------------------------------------------------ patterns

void parseCaseArmPattern(Parser& p, CaseArmPattern& out, bool& seenDefault) {
  // Fills in one form of label and stops before the guard's `if` or the closing ':', which the
  // caller reads. The order of tests matters: the prefixed forms and known variant names must be
  // picked out before the general expression parse would take them.
  const Token& tok = currentToken(p);
  if (tok.kind == tkDefault) {
    if (seenDefault) err(p, "duplicate default label in case statement");
    seenDefault = true;
    out.isDefault = true;
    advance(p);
    return;
  }
  if (tok.kind == tkLBrace) {
    out.isStructPattern = true;
    advance(p);
    for (;;) {
      skipCaseSeparators(p);
      // Reached after '{' and again after each comma, so `{}` and a trailing comma both end the
      // pattern here.
      if (checkToken(p, tkRBrace)) break;
      std::string field = expectName(p);
      NodeRef pattern;
      if (checkToken(p, tkColon)) {
        advance(p);
        pattern = parseExpression(p, true);
      }
      // A null pattern marks a field to bind rather than compare: `{x: 1, y}` stores x with the
      // expression 1 and y with null. structFieldTest and lowerPatternCase both depend on this.
      out.structFieldPatterns.emplace_back(std::move(field), std::move(pattern));
      if (!checkToken(p, tkComma)) break;
      advance(p);
      skipCaseSeparators(p);
    }
    expectToken(p, tkRBrace, "'}' to close struct-field pattern");
    return;
  }
  // The label opens with one colon and ends with another: `:int n:` gives guardTypeName "int" and
  // guardBinding "n", and the second colon is left for the caller.
  if (tok.kind == tkColon) {
    advance(p);
    out.isTypeGuard = true;
    if (!isNameToken(currentKind(p)))
      err(p, "expected a type name after ':' in a type-guard case arm");
    out.guardTypeName = currentToken(p).text();
    advance(p);
    if (checkToken(p, tkName)) out.guardBinding = expectName(p);
    return;
  }
  // A name found in structFields is read as a variant even without parentheses, so it cannot serve
  // as a plain value here.
  if ((tok.kind == tkName || tok.kind == tkFuncName) && p.structFields.count(tok.text())) {
    out.isVariant = true;
    out.variantName = tok.text();
    advance(p);
    if (checkToken(p, tkLParen)) {
      advance(p);
      if (!checkToken(p, tkRParen)) {
        out.variantBindings.push_back(expectName(p));
        while (checkToken(p, tkComma)) {
          advance(p);
          out.variantBindings.push_back(expectName(p));
        }
      }
      expectToken(p, tkRParen, "')' to close variant pattern bindings");
    }
    return;
  }
  NodeRef e = parseExpression(p, true);
  // A range can arrive in two ways: already built as a range node by the expression parser, or as
  // a lower bound with the range operator still to be read, which the next block handles. Both
  // fill the same three fields.
  if (e->kind() == nkRange) {
    out.isRange = true;
    out.rangeLo = e->rangeLo();
    out.rangeHi = e->rangeHi();
    out.rangeHalfOpen = e->rangeHalfOpen();
    return;
  }
  if (checkAnyToken(p, {tkDotDot, tkDotDotLt})) {
    out.isRange = true;
    out.rangeHalfOpen = checkToken(p, tkDotDotLt);
    advance(p);
    out.rangeLo = std::move(e);
    out.rangeHi = parseExpression(p, true);
    return;
  }
  // At least one value is stored for a plain label, which valueListTest relies on when it takes
  // the front of the list.
  out.values.push_back(std::move(e));
  while (checkToken(p, tkComma)) {
    advance(p);
    out.values.push_back(parseExpression(p, true));
  }
}

// Answers whether a label starts here and leaves the parser where it was. parseCaseArms asks
// before each statement, since arms have no closing mark of their own.
bool atCaseArmStart(Parser& p) {
  const TokenKind k = currentKind(p);
  if (k == tkDefault || k == tkColon) return true;
  if (k == tkLBrace) {
    // Three tokens separate a struct pattern from a block: `{x}`, `{x:` and `{x,` are labels, `{x
    // = 1` is a statement.
    const TokenKind next = peekTokenKind(p, 1);
    if (next != tkName) return false;
    const TokenKind after = peekTokenKind(p, 2);
    return after == tkColon || after == tkRBrace || after == tkComma;
  }
  if (p.unquoteDepth > 0 && k == tkBacktick) return false;
  if (!canStartConcatOperand(p)) return false;
  // A trial parse, undone whatever its outcome.
  const ParserCheckpoint cp = saveCheckpoint(p);
  bool answer = false;
  try {
    // A variant pattern's bindings are names, not constructor arguments: read
    // it as the label parser does, or a binding list longer than the fields
    // would fail as a constructor call and the arm would be taken for a
    // statement.
    if ((k == tkName || k == tkFuncName) && p.structFields.count(currentToken(p).text())) {
      CaseArmPattern scratch;
      bool seenDefault = false;
      parseCaseArmPattern(p, scratch, seenDefault);
    } else {
      parseExpression(p, true);
      while (checkToken(p, tkComma)) {
        advance(p);
        parseExpression(p, true);
      }
      if (checkAnyToken(p, {tkDotDot, tkDotDotLt})) {
        advance(p);
        parseExpression(p, true);
      }
    }
    // The guard has to be read as well, because the deciding colon comes after it, as in `n if n >
    // 3:`.
    if (checkToken(p, tkIf)) {
      advance(p);
      parseExpression(p, true);
    }
    // The colon settles it: `f(1)` is a statement, `f(1):` a label.
    answer = checkToken(p, tkColon);
  } catch (const ParseError&) {
    // Text that does not parse as a label is simply not one; any real mistake in it is reported
    // when it is parsed as a statement.
    answer = false;
  } catch (...) {
    rollback(p, cp);
    throw;
  }
  // A successful trial is undone too, because parseCaseArms reads the label again to keep its
  // contents.
  rollback(p, cp);
  return answer;
}

namespace {

// The arm lookahead turns `{}` down (it cannot tell an empty block from an
// empty struct pattern); the case statement decides: `{}` followed by `:` or
// by a guard's `if` can only be a label, since neither may follow a block.
bool atEmptyStructArm(const Parser& p) {
  if (!checkToken(p, tkLBrace)) return false;
  std::int64_t i = 1;
  // Skips the same separators as skipCaseSeparators, so an empty pattern spread over several lines
  // is recognised just as parseCaseArmPattern would read it.
  while (peekTokenKind(p, i) == tkNewline || peekTokenKind(p, i) == tkSemicolon ||
         peekTokenKind(p, i) == tkDirectiveClose)
    ++i;
  if (peekTokenKind(p, i) != tkRBrace) return false;
  const TokenKind after = peekTokenKind(p, i + 1);
  return after == tkColon || after == tkIf;
}

bool atNextArm(Parser& p) { return atCaseArmStart(p) || atEmptyStructArm(p); }

}  // namespace

// ------------------------------------------------------------ hidden locals

void declareHiddenLocals(const Parser& p, const StrList& names, std::int64_t line, std::int64_t col,
                         NodeList& out) {
  // Appends declarations without an initial value, so they have to go into the block ahead of the
  // first assignment to these names. Outside a function body nothing is added.
  if (!p.inFunctionBody) return;
  for (const std::string& name : names)
    out.push_back(newDeclaration(nkLocal, name, nullptr, line, col));
}

// ------------------------------------------------------------ arms

namespace {

// Expects the '{' and leading separators to be consumed already, and consumes the '}'. One
// sawDefault flag is passed through all labels, which is how a second default is caught.
std::vector<CaseArm> parseCaseArms(Parser& p, bool& sawDefault) {
  std::vector<CaseArm> arms;
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    const Token& labelTok = currentToken(p);
    const std::int64_t line = labelTok.line, col = labelTok.col;
    CaseArm arm;
    parseCaseArmPattern(p, arm.label, sawDefault);
    if (checkToken(p, tkIf)) {
      advance(p);
      arm.guard = parseExpression(p, true);
    }
    expectToken(p, tkColon, "':' after case label");
    skipCaseSeparators(p);
    NodeList stmts;
    for (;;) {
      // Tested before the first statement as well, so an arm may be empty: in `1:` followed by `2:
      // f()`, the first arm gets an empty block. lowerValueCase gives that block a meaning of its
      // own.
      if (checkToken(p, tkRBrace) || checkToken(p, tkEof) || atNextArm(p)) break;
      if (checkToken(p, tkFallthrough)) {
        const Token& ft = currentToken(p);
        arm.hasFallthrough = true;
        arm.fallthroughLine = ft.line;
        arm.fallthroughCol = ft.col;
        advance(p);
        if (checkAnyToken(p, {tkNewline, tkSemicolon})) skipCaseSeparators(p);
        // A '}' or end of input is let through here; on the last arm checkCaseArms then reports
        // the fallthrough with a more exact message.
        if (!checkToken(p, tkRBrace) && !checkToken(p, tkEof) && !atNextArm(p))
          err(p, "'fallthrough' must be the last statement of a case arm");
        break;
      }
      stmts.push_back(parseStatement(p));
      if (checkToken(p, tkRBrace) || checkToken(p, tkEof)) break;
      if (checkAnyToken(p, {tkNewline, tkSemicolon})) {
        skipCaseSeparators(p);
        continue;
      }
      // Even a label needs a terminator before it: a new arm cannot begin on the same line
      // straight after a statement.
      err(p, "expected statement terminator or next case label");
    }
    arm.body = newBlock(std::move(stmts), line, col);
    arm.body->srcFile.clear();
    arms.push_back(std::move(arm));
  }
  expectToken(p, tkRBrace, "'}' to close case statement");
  return arms;
}

// Flags for the case as a whole. A single pattern arm sends every arm, plain values included,
// through lowerPatternCase.
struct ArmKinds {
  bool anyVariant = false;
  bool anyRange = false;
  bool anyTypeGuard = false;
  bool anyStruct = false;
  bool anyPattern() const { return anyVariant || anyRange || anyTypeGuard || anyStruct; }
};

// Raises the fallthrough errors, records the missing-default warning and sets exhaustion when
// variants are left out; exhaustion stays null otherwise.
ArmKinds checkCaseArms(Parser& p, const std::vector<CaseArm>& arms, bool sawDefault,
                       const CaseSite& at, NodeRef& exhaustion) {
  ArmKinds kinds;
  // This pass must finish before fallthrough is judged, since the pattern arm that rules it out
  // may come later than the arm that uses it.
  for (const CaseArm& a : arms) {
    kinds.anyVariant = kinds.anyVariant || a.label.isVariant;
    kinds.anyRange = kinds.anyRange || a.label.isRange;
    kinds.anyTypeGuard = kinds.anyTypeGuard || a.label.isTypeGuard;
    kinds.anyStruct = kinds.anyStruct || a.label.isStructPattern;
  }
  for (std::size_t i = 0; i < arms.size(); ++i) {
    const CaseArm& a = arms[i];
    if (!a.hasFallthrough) continue;
    if (kinds.anyPattern())
      errAt(a.fallthroughLine, a.fallthroughCol,
            "'fallthrough' is only valid in a plain-value case; pattern, range, and "
            "type-guard arms are already first-match (exclusive)");
    if (i + 1 == arms.size())
      errAt(a.fallthroughLine, a.fallthroughCol,
            "'fallthrough' cannot appear on the last case arm - there is no following "
            "arm to fall into");
  }
  // Variant and struct arms silence the warning; range and type-guard arms do not.
  if (!sawDefault && !kinds.anyVariant && !kinds.anyStruct)
    p.warnings.push_back(CompileWarning{"case statement has no default", at.line, at.col});

  if (sawDefault || !kinds.anyVariant) return kinds;
  // Exhaustiveness: the one enum (with variants) whose members cover every
  // variant named, and the members no arm names.
  std::unordered_set<std::string> covered;
  // Points into arms, which stays unchanged while this runs. Each variant is listed once, however
  // many arms name it.
  std::vector<const std::string*> coveredOrder;
  for (const CaseArm& a : arms)
    if (a.label.isVariant && covered.insert(a.label.variantName).second)
      coveredOrder.push_back(&a.label.variantName);
  const std::string* candidate = nullptr;
  int candidates = 0;
  // An enum qualifies if it has every named variant. With members Circle, Square and Tri and arms
  // for Circle and Square, it is the candidate and Tri ends up in missing.
  for (const auto& [enumName, members] : p.sumTypes) {
    bool all = true;
    for (const std::string* x : coveredOrder) {
      bool found = false;
      for (const std::string& m : members) found = found || m == *x;
      if (!found) {
        all = false;
        break;
      }
    }
    if (all) {
      candidate = &enumName;
      ++candidates;
    }
  }
  // With no match, or several enums sharing the named variants, the intended one is unknown and no
  // check is generated.
  if (candidates != 1) return kinds;
  StrList missing;
  for (const std::string& m : p.sumTypes.at(*candidate))
    if (!covered.count(m)) missing.push_back(m);
  if (!missing.empty())
    exhaustion = newTypeExhaustive(*candidate, std::move(missing), at.line, at.col);
  return kinds;
}

}  // namespace

// ------------------------------------------------------------ test builders

namespace {

constexpr std::string_view kNumericGuardList[] = {"int", "num", "number", "float", "bool",
                                                  "f32", "f64", "i8",     "i16",   "i32",
                                                  "i64", "u8",  "u16",    "u32",   "u64"};
// Packed, and the aliases inline: tables of pointers are relocated data,
// written at every start.
constexpr auto kNumericGuards = packNames<kNumericGuardList>();

// Translates a written type name into the text that lowerPatternCase compares with the TypeName
// result: `int` becomes "f64", `map` becomes "Dict". Matching is case-sensitive, and a name in
// neither table is returned unchanged.
std::string typeGuardName(const std::string& name) {
  if (kNumericGuards.contains(name)) return "f64";
  struct Alias {
    // The sizes include the terminator: at most seven characters here and five in canonical. A
    // longer entry fails to compile.
    char written[8];
    char canonical[6];
  };
  static constexpr Alias kAliases[] = {
      {"str", "str"},     {"string", "str"},  {"bytes", "bytes"}, {"List", "List"},
      {"list", "List"},   {"array", "List"},  {"seq", "List"},    {"Dict", "Dict"},
      {"dict", "Dict"},   {"map", "Dict"},    {"Set", "Set"},     {"set", "Set"},
      {"Queue", "Queue"}, {"queue", "Queue"}, {"Deque", "Deque"}, {"deque", "Deque"},
  };
  for (const Alias& a : kAliases)
    if (name == a.written) return a.canonical;
  return name;
}

// The lower bound is inclusive in both forms. With bounds 1 and 5 the subject 5 matches the closed
// range but not the half-open one.
NodeRef rangeTest(const NodeRef& subject, const NodeRef& lo, const NodeRef& hi, bool halfOpen) {
  NodeRef low = newBinary(boGe, subject, lo);
  NodeRef high = newBinary(halfOpen ? boLt : boLe, subject, hi);
  return newBinary(boAnd, std::move(low), std::move(high));
}

NodeRef valueTest(const CaseSite& at, const std::string& subject, const NodeRef& value) {
  // `_` matches anything, so its test is the constant 1. This also holds inside a list, where it
  // makes the whole label match.
  if (value->kind() == nkVar && value->varName() == "_") return at.num(1);
  return newBinary(boEq, at.var(subject), value);
}

NodeRef valueListTest(const CaseSite& at, const std::string& subject, const NodeList& values) {
  // Needs a non-empty list. `1, 2` becomes (subject == 1) or (subject == 2).
  NodeRef test = valueTest(at, subject, values.front());
  for (std::size_t i = 1; i < values.size(); ++i)
    test = newBinary(boOr, std::move(test), valueTest(at, subject, values[i]));
  return test;
}

NodeRef structFieldTest(const CaseSite& at, const std::string& subject,
                        const std::vector<std::pair<std::string, NodeRef>>& fields) {
  NodeRef test;
  for (const auto& [field, value] : fields) {
    // Fields without a value add no condition; lowerPatternCase binds them instead. If none has a
    // value, as in `{}` or `{x}`, the test is the constant 1.
    if (!value) continue;
    NodeRef one = newBinary(boEq, newFieldAccess(at.var(subject), field, at.line, at.col), value);
    test = test ? newBinary(boAnd, std::move(test), std::move(one)) : std::move(one);
  }
  return test ? test : at.num(1);
}

NodeRef builtinIs(const CaseSite& at, std::string_view builtin, const std::string& subject,
                  const std::string& text) {
  NodeList args;
  args.push_back(at.var(subject));
  NodeRef call = newCall(builtin, std::move(args), true, at.line, at.col);
  return newBinary(boEq, std::move(call), newString(text, at.line, at.col));
}

// Each arm becomes two ifs driven by two flags: the first sets hit when the label matches, the
// second runs the body while hit is set and done is not. A body normally ends by setting done,
// which shuts off all later arms.
NodeRef lowerValueCase(Parser& p, std::vector<CaseArm>& arms, const std::string& subject,
                       NodeRef subjectAssign, const CaseSite& at) {
  const std::string hit = freshName(p, "case_hit");
  const std::string done = freshName(p, "case_done");
  NodeList armStmts;
  for (CaseArm& arm : arms) {
    NodeRef test = newBinary(boAnd, at.notVar(done), at.notVar(hit));
    // A default arm adds no value test, so it takes whatever reaches it unmatched. Arms are tried
    // in written order, so value arms placed after it are no longer matched.
    if (!arm.label.isDefault)
      test = newBinary(boAnd, std::move(test), valueListTest(at, subject, arm.label.values));
    // Joined last, after the label's own test. If the guard fails, hit stays 0 and the following
    // arms are still tried.
    if (arm.guard) test = newBinary(boAnd, std::move(test), arm.guard);
    NodeList setHit;
    setHit.push_back(at.assignStmt(hit, at.num(1)));
    armStmts.push_back(at.ifThen(std::move(test), at.block(std::move(setHit))));

    NodeRef body = arm.body;
    // Empty arms and fallthrough arms leave done at 0. For `1:` followed by `2: f()` and subject
    // 1, the first arm sets hit and runs nothing; the second skips its own test because hit is
    // set, then runs f() and sets done.
    if (!body->blkStmts().empty() && !arm.hasFallthrough) {
      // Works on a copy of the list and builds a new block, leaving the arm's parsed body as it
      // was.
      NodeList stmts = body->blkStmts();
      stmts.push_back(at.assignStmt(done, at.num(1)));
      body = newBlock(std::move(stmts), body->line, body->col);
    }
    NodeRef runs = newBinary(boAnd, at.var(hit), at.notVar(done));
    armStmts.push_back(at.ifThen(std::move(runs), std::move(body)));
  }
  NodeList stmts;
  declareHiddenLocals(p, {subject, hit, done}, at.line, at.col, stmts);
  // The subject is evaluated once, here; the arms read the variable, so side effects in the
  // expression are not repeated per label.
  stmts.push_back(std::move(subjectAssign));
  // Both flags are cleared on each run of the statement; otherwise a case inside a loop would keep
  // the previous pass's match.
  stmts.push_back(at.assignStmt(hit, at.num(0)));
  stmts.push_back(at.assignStmt(done, at.num(0)));
  stmts.push_back(at.block(std::move(armStmts)));
  return at.block(std::move(stmts));
}

// Each arm becomes `if (!done) if (test) { bindings; body; done = 1 }`, so the first match wins.
// Unlike in lowerValueCase, an empty arm sets done too and does not share the next arm's body.
NodeRef lowerPatternCase(Parser& p, std::vector<CaseArm>& arms, const std::string& subject,
                         NodeRef subjectAssign, NodeRef exhaustion, const CaseSite& at) {
  const std::string done = freshName(p, "case_done");
  NodeList armStmts;
  for (CaseArm& arm : arms) {
    const CaseArmPattern& l = arm.label;
    NodeRef test;
    if (l.isDefault)
      test = at.num(1);
    else if (l.isRange)
      test = rangeTest(at.var(subject), l.rangeLo, l.rangeHi, l.rangeHalfOpen);
    else if (l.isTypeGuard)
      test = builtinIs(at, "TypeName", subject, typeGuardName(l.guardTypeName));
    else if (l.isStructPattern)
      test = structFieldTest(at, subject, l.structFieldPatterns);
    else if (l.isVariant)
      test = builtinIs(at, "StructType", subject, l.variantName);
    else
      test = valueListTest(at, subject, l.values);

    NodeList then;
    if (l.isVariant && !l.variantBindings.empty()) {
      auto fields = p.structFields.find(l.variantName);
      if (fields != p.structFields.end()) {
        // Bindings pair with the declared fields by position: with fields width and height,
        // `Rect(w, h)` declares w from width and h from height. Pairing stops at the shorter of
        // the two lists.
        for (std::size_t i = 0; i < l.variantBindings.size() && i < fields->second.size(); ++i)
          then.push_back(
              newDeclaration(nkLet, l.variantBindings[i],
                             newFieldAccess(at.var(subject), fields->second[i], at.line, at.col),
                             at.line, at.col));
      }
    }
    if (l.isTypeGuard && !l.guardBinding.empty())
      then.push_back(newDeclaration(nkLet, l.guardBinding, at.var(subject), at.line, at.col));
    // Only the fields written without a value become variables; `{x: 1, y}` declares y but not x.
    if (l.isStructPattern) {
      for (const auto& [field, value] : l.structFieldPatterns)
        if (!value)
          then.push_back(newDeclaration(nkLet, field,
                                        newFieldAccess(at.var(subject), field, at.line, at.col),
                                        at.line, at.col));
    }
    NodeList body = arm.body->blkStmts();
    body.push_back(at.assignStmt(done, at.num(1)));
    // The guard sits inside the matched block, after the bindings, so it can use the names they
    // declare. done is set within the guarded part, so a failed guard lets the next arm try.
    if (arm.guard) {
      then.push_back(at.ifThen(arm.guard, at.block(std::move(body))));
    } else {
      for (NodeRef& s : body) then.push_back(std::move(s));
    }
    NodeRef inner = at.ifThen(std::move(test), at.block(std::move(then)));
    // With done in the outer if, the tests of later arms are not evaluated once an arm has run.
    armStmts.push_back(at.ifThen(at.notVar(done), std::move(inner)));
  }
  NodeList stmts;
  // Placed ahead of everything else, including the evaluation of the subject.
  if (exhaustion) stmts.push_back(std::move(exhaustion));
  declareHiddenLocals(p, {subject, done}, at.line, at.col, stmts);
  stmts.push_back(std::move(subjectAssign));
  stmts.push_back(at.assignStmt(done, at.num(0)));
  stmts.push_back(at.block(std::move(armStmts)));
  return at.block(std::move(stmts));
}

}  // namespace

// Parses all arms first and lowers them afterwards, because one arm's form decides how the whole
// case is built. The result is an ordinary block.
NodeRef parseCaseStmt(Parser& p) {
  const Token& kw = currentToken(p);
  // Copied before advance, since kw refers to the current token.
  const CaseSite at{kw.line, kw.col};
  advance(p);
  NodeRef subjectExpr = parseExpression(p, true);
  expectToken(p, tkLBrace, "'{' after case expression");
  skipCaseSeparators(p);
  bool sawDefault = false;
  std::vector<CaseArm> arms = parseCaseArms(p, sawDefault);
  NodeRef exhaustion;
  const ArmKinds kinds = checkCaseArms(p, arms, sawDefault, at, exhaustion);
  const std::string subject = freshName(p, "case_value");
  NodeRef subjectAssign = at.assignStmt(subject, std::move(subjectExpr));
  // exhaustion is set only when a variant arm exists, which also makes anyPattern true, so the
  // plain-value path has nothing to pass on.
  if (kinds.anyPattern())
    return lowerPatternCase(p, arms, subject, std::move(subjectAssign), std::move(exhaustion), at);
  return lowerValueCase(p, arms, subject, std::move(subjectAssign), at);
}

}  // namespace ombrix
