// The parser's state, the shared parse context, ParseError and the token
// cursor, plus the declarations of every grammar routine of both halves of
// the parser (expressions and statements), so each half can call the other.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/parse/when_choices.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The parser's exception. `what()` is the full message, position included.
// `srcFile` names the included file or used module the position lies in; it
// is empty when the position is in the source given to the parse.
class ParseError : public std::runtime_error {
 public:
  ParseError(const std::string& message, std::int64_t line, std::int64_t col)
      : std::runtime_error(message), line(line), col(col) {}
  std::int64_t line;
  std::int64_t col;
  std::string srcFile;
};

// The assurance profile in force: profile 0 none, 1 certifiable,
// 2 safety-critical, 3 assertable; `strict` the strict bit.
struct AssuranceSetting {
  std::uint8_t profile = 0;
  bool strict = false;
};

// Named apart from the analysis record's NameSet so both headers can be
// included together.
using ParserNameSet = std::unordered_set<std::string>;
// Member name -> ordinal of a plain enum. Ordered so walks are deterministic.
using EnumMemberTable = std::map<std::string, std::int64_t>;

// Context one program's parse shares with every file it includes or uses.
struct ParseShared {
  ParserNameSet namespaceNames;
  ParserNameSet declaredTypeNames;
  bool usesCoprocess = false;
  std::unordered_map<std::string, EnumMemberTable> sharedEnumMembers;
  ParserNameSet sharedOverriddenBuiltins;
  AssuranceSetting assurance;
  // The word of the `channel_backend` pragma (fifo, shmfile, shm); empty
  // when none was given.
  std::string channelBackend;

  // ---- module parser / statement half: fields appended below ----
  // Set by the `coprocess_transport` pragma: coprocesses talk through FIFOs.
  bool coprocessUsesFifo = false;
  // Coroutine stack size in MiB granted to a used module's namespace.
  std::unordered_map<std::string, std::int64_t> useStackMiB;
  // Included files (canonical path) and used modules (canonical path,
  // 0x1F, namespace) being parsed now, and those already parsed.
  ParserNameSet usesInProgress;
  ParserNameSet usesLoaded;
  // Unions of the included files' declaration tables.
  std::unordered_map<std::string, EnumMemberTable> includedEnumOrdinals;
  std::unordered_map<std::string, StrList> includedTypeFields;
  std::unordered_map<std::string, StrList> includedEnumMembers;
  // What each loaded file or module declared, by its key, so that a later
  // inclusion or use of it makes the same tables known as the first did.
  struct DeclTables {
    std::unordered_map<std::string, StrList> typeFields;
    std::unordered_map<std::string, EnumMemberTable> enumOrdinals;
    std::unordered_map<std::string, StrList> enumMembers;
    ParserNameSet traitNames;
    std::vector<LibraryDecl> libraries;
  };
  std::unordered_map<std::string, DeclTables> loadedDeclTables;
};

// What is known about print arguments at one `(` whose parse failed: the
// parenthesised-list reading failed, and, once it has, the ordinary
// reading's error. Both were found at these nesting depths; a parse there
// at least as deep fails the same way (a shallower one may not).
struct PrintArgsFailure {
  std::int64_t expressionDepth = 0;
  std::int64_t statementDepth = 0;
  bool hasError = false;
  ParseError error{"", 0, 0};
};

// A `when` chain as its tokens lie: the index of each branch's
// `{` and `}`, the index after the last `}`, and the branch taken (-1:
// none; -2: undecided, every branch read). For a `:>if` chain: the index of
// each branch's directive and of the directive after it, and of the `:>end`.
struct WhenChain {
  std::vector<std::pair<std::int64_t, std::int64_t>> bodies;
  std::int64_t end = 0;
  std::int64_t taken = -2;
};

// State of one parse of one source. Grammar routines take it by reference.
struct Parser {
  std::vector<Token> tokens;  // always ends with tkEof
  std::int64_t pos = 0;
  bool lastPrimaryParenthesized = false;
  Dialect dialect = dlCommon2024;
  bool testMode = false;
  bool hasTests = false;  // also called testsDeclared
  bool parseCallMode = false;
  std::vector<CompileWarning> warnings;
  bool toolMode = false;  // also called tolerant: unknown collection tags warn
  // Inclusions and trusted `use` read no file and bring no items: text
  // parsed only to be judged (a comment probed for code) must not read files.
  bool noFileLoads = false;
  std::int64_t tempCounter = 0;
  NodeList predeclaredNodes;
  std::int64_t unquoteDepth = 0;
  // struct (and variant) name -> field names in declaration order
  // (also called typeFields).
  std::unordered_map<std::string, StrList> structFields;
  // plain enum name -> members and ordinals (also called enumOrdinals).
  std::unordered_map<std::string, EnumMemberTable> enumMembers;
  std::vector<LibraryDecl> libraries;
  // enum with variants -> its variant names.
  std::unordered_map<std::string, StrList> sumTypes;
  ParserNameSet traitNames;
  std::string baseDir;
  std::shared_ptr<ParseShared> shared;
  std::string srcFile;
  ParserNameSet lambdaTable;
  // Names declared by let, local and static: like the lambda parameters
  // they shadow a namespace and `builtins`. No checkpoint holds it: names
  // only accumulate, and a re-parse declares the same names again.
  ParserNameSet declaredNames;
  std::unordered_map<std::string, StrList> aliases;
  bool pendingFunctionPragma = false;
  bool pendingExport = false;        // also called wasmExportPending
  std::string pendingExportName;     // also called wasmExportName
  ParserNameSet overriddenBuiltins;  // also called overrideBuiltins
  bool skipCapabilityScan = false;   // also called skipProfileChecks
  // Expressions being parsed inside one another; bounded so that hostile
  // nesting fails with an error instead of exhausting the stack.
  std::int64_t expressionDepth = 0;
  // Index just after a `?` -> index just after its matching `:` (-1 for
  // none), filled by each ternary lookahead for every `?` it passes, so a
  // run of `?` is scanned once instead of once per `?`.
  mutable std::unordered_map<std::int64_t, std::int64_t> ternaryColonMemo;
  // Print arguments that began with `(` and failed, by the index of that
  // `(`. Code around them is re-read after a failed speculation, and without
  // these facts nested unfinished `print (` lines would cost 2^n. Like the
  // memo above, no checkpoint holds it: a rollback does not change the facts.
  std::unordered_map<std::int64_t, PrintArgsFailure> printArgsFailures;

  // ---- statement half: fields it uses beyond the core's ----
  NodeList pendingDecls;     // declarations made on the side, added after the last item
  ParserNameSet paramNames;  // parameters of the body being parsed; saved around nested bodies
  bool inMacroBody = false;
  bool overridePending = false;  // `:>override_builtin` seen, taken by the next function
  // Texts of the source's name tokens that begin with "__ombrix_", gathered
  // once on the first freshName call so each later call costs no scan.
  ParserNameSet reservedHiddenNames;
  bool reservedHiddenNamesScanned = false;
  // Statements being parsed inside one another; bounded so that hostile
  // nesting fails with an error instead of exhausting the stack.
  std::int64_t statementDepth = 0;
  // A function (or macro) body is being parsed: the hidden temporaries of
  // parse-time lowerings are declared `local` there, so that recursive
  // activations each have their own.
  bool inFunctionBody = false;
  // Set for the program parses that decide the `when` items declaring
  // structs or enums (and for the files they include); on the second the
  // pre-scan fills whenChains with those decided, by the index of each one's
  // `when` token.
  WhenChoices* whenChoices = nullptr;
  std::unordered_map<std::int64_t, WhenChain> whenChains;
};

// Whether the struct and enum tables may hold every branch's declarations,
// so that the checks that read them are not made: the first of those
// parses met such a `when`, in this source or a file it included.
inline bool typeTablesUnchecked(const Parser& p) {
  return p.whenChoices && !p.whenChoices->decided && p.whenChoices->needsSecondParse;
}

// A back-tracking point: the cursor and everything a speculative parse may
// change. Restoring it undoes the speculation without copying the parser.
struct ParserCheckpoint {
  std::int64_t pos = 0;
  std::size_t warningCount = 0;
  std::int64_t tempCounter = 0;
  std::int64_t unquoteDepth = 0;
  bool lastPrimaryParenthesized = false;
  ParserNameSet lambdaTable;
};

// ---------------------------------------------------------------- cursor
// The current token is tokens[pos], or the final tkEof once pos is past it.
const Token& currentToken(const Parser& p);
TokenKind currentKind(const Parser& p);
bool checkToken(const Parser& p, TokenKind kind);
bool checkAnyToken(const Parser& p, std::initializer_list<TokenKind> kinds);
// Kind at pos + offset; tkEof outside the list (negative offsets look back).
TokenKind peekTokenKind(const Parser& p, std::int64_t offset);
// The token at pos + offset, or the final tkEof outside the list.
const Token& peekToken(const Parser& p, std::int64_t offset);
// Moves one token forward, never past the final tkEof.
void advance(Parser& p);
void expectToken(Parser& p, TokenKind kind, std::string_view description);
std::string expectName(Parser& p);
void skipSeparators(Parser& p);
void skipNewlines(Parser& p);
[[noreturn]] void err(const Parser& p, std::string_view message);
[[noreturn]] void errAt(std::int64_t line, std::int64_t col, std::string_view message);

// One more level of expression nesting, which the caller gives back;
// raises "expression nested too deeply (more than 1000 levels)" beyond the
// bound.
void enterExpressionLevel(Parser& p);

// Counts one level of expression nesting for its lifetime; raises
// "expression nested too deeply (more than 1000 levels)" beyond the bound.
class ExpressionDepthGuard {
 public:
  static constexpr std::int64_t kMaxDepth = 1000;
  explicit ExpressionDepthGuard(Parser& p);
  ~ExpressionDepthGuard() { --p_.expressionDepth; }
  ExpressionDepthGuard(const ExpressionDepthGuard&) = delete;
  ExpressionDepthGuard& operator=(const ExpressionDepthGuard&) = delete;

 private:
  Parser& p_;
};

ParserCheckpoint saveCheckpoint(const Parser& p);
void rollback(Parser& p, const ParserCheckpoint& cp);

// Sets noVectorize on the node and every node below it; nil does nothing.
void markNoVectorize(Node* node);
// At tkAttribute "no_vectorize": the attribute and the loop it marks.
NodeRef parseNoVectorizeLoop(Parser& p);

// -------------------------------------------------- expression grammar
// fullMode false is print-argument mode: `>`, `>>` and `|` end the
// expression. Levels given `left` resume their operator loop with it; the
// level takes its own reference to the borrowed node, the caller keeps its.
NodeRef parseExpression(Parser& p, bool fullMode = true);
NodeRef parseRange(Parser& p, bool fullMode);
NodeRef parsePipeForward(Parser& p, bool fullMode);
NodeRef parseTernary(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseOr(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseAnd(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseBitOr(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseBitAnd(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseInTest(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseComparison(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parseShift(Parser& p, bool fullMode, Node* left = nullptr);
NodeRef parsePipeGetline(Parser& p, Node* left = nullptr);
NodeRef parseConcat(Parser& p, Node* left = nullptr);
NodeRef parseAdditive(Parser& p, Node* left = nullptr);
NodeRef parseMultiplicative(Parser& p, Node* left = nullptr);
NodeRef parseUnary(Parser& p);
NodeRef parsePower(Parser& p, Node* left = nullptr);
NodeRef parsePostfixIncDec(Parser& p);
NodeRef parsePrefix(Parser& p);
NodeRef parseFieldRef(Parser& p);
// The same levels resumed from an owned reference.
inline NodeRef parseTernary(Parser& p, bool fullMode, const NodeRef& left) {
  return parseTernary(p, fullMode, left.get());
}
inline NodeRef parseOr(Parser& p, bool fullMode, const NodeRef& left) {
  return parseOr(p, fullMode, left.get());
}
inline NodeRef parseAnd(Parser& p, bool fullMode, const NodeRef& left) {
  return parseAnd(p, fullMode, left.get());
}
inline NodeRef parseBitOr(Parser& p, bool fullMode, const NodeRef& left) {
  return parseBitOr(p, fullMode, left.get());
}
inline NodeRef parseBitAnd(Parser& p, bool fullMode, const NodeRef& left) {
  return parseBitAnd(p, fullMode, left.get());
}
inline NodeRef parseInTest(Parser& p, bool fullMode, const NodeRef& left) {
  return parseInTest(p, fullMode, left.get());
}
inline NodeRef parseComparison(Parser& p, bool fullMode, const NodeRef& left) {
  return parseComparison(p, fullMode, left.get());
}
inline NodeRef parseShift(Parser& p, bool fullMode, const NodeRef& left) {
  return parseShift(p, fullMode, left.get());
}
inline NodeRef parsePipeGetline(Parser& p, const NodeRef& left) {
  return parsePipeGetline(p, left.get());
}
inline NodeRef parseConcat(Parser& p, const NodeRef& left) { return parseConcat(p, left.get()); }
inline NodeRef parseAdditive(Parser& p, const NodeRef& left) {
  return parseAdditive(p, left.get());
}
inline NodeRef parseMultiplicative(Parser& p, const NodeRef& left) {
  return parseMultiplicative(p, left.get());
}
inline NodeRef parsePower(Parser& p, const NodeRef& left) { return parsePower(p, left.get()); }

bool canStartConcatOperand(const Parser& p);
bool atShiftOperator(const Parser& p, bool fullMode);
// nkVar, nkField, nkIndex, nkFieldAccess, nkSlice.
bool isAssignableKind(NodeKind kind);
// The same test on a node; nil is not assignable.
inline bool isAssignableKind(const Node* n) { return n && isAssignableKind(n->kind()); }

// getline / getval pieces.
struct GetvalArgs {
  NodeRef target;
  NodeRef timeout;
  NodeRef nbytes;
};
NodeRef parseGetlineTarget(Parser& p);  // nil when no target is written
GetvalArgs parseGetvalArgs(Parser& p);
NodeRef parseGetline(Parser& p);
NodeRef parseGetval(Parser& p);

// ------------------------------------------------------------- primaries
NodeRef parsePrimary(Parser& p);
NodeRef parseNamePrimary(Parser& p);
NodeRef parseFuncNamePrimary(Parser& p);
NodeRef parseCallAfterName(Parser& p, const std::string& name, const Token& nameTok,
                           const TypeList& typeArgs);
NodeRef parseReflectionCall(Parser& p, const std::string& name, const Token& nameTok);
NodeRef parseBuiltinCall(Parser& p);
// The enum's (member, value) pairs by ascending value.
std::vector<std::pair<std::string, std::int64_t>> enumMembersByValue(const Parser& p,
                                                                     const std::string& enumName);
// Index of the `library` descriptor named `name`, or -1.
std::int64_t findLibrary(const Parser& p, std::string_view name);

// ------------------------------------------ call arguments and lookaheads
struct CallArgs {
  NodeList args;
  StrList argNames;  // empty when every argument is positional
};
CallArgs parseCallArgs(Parser& p);
struct ArrowLambdaParams {
  bool found = false;
  StrList names;
};
ArrowLambdaParams tryArrowLambdaParams(const Parser& p);
NodeList tryGroupedExprList(Parser& p);
std::int64_t parseCarrierOptions(Parser& p);
std::string canonicalCarrierName(std::string_view word);

// ------------------------------------------ postfix suffixes, namespaces
// Applies `?`, `.name`, `.name(...)`, `Enum.Member`, `.(...)` and the
// leading `builtins.` and namespace-path forms to a parsed primary.
NodeRef parsePostfixSuffixes(Parser& p, Node* base);
// Cursor on the `.` after `builtins`.
NodeRef parseBuiltinsCall(Parser& p);
// Cursor on a `.`: whether the dotted chain ends in a call. Pure lookahead.
bool isNamespaceCallAhead(const Parser& p);
// Given the leading nkVar of a namespace path, cursor on the first `.`.
NodeRef parseNamespaceCall(Parser& p, const Node* head);
NodeRef parseNamespaceAccess(Parser& p, const Node* head);
// Offset just past the `:` matching a `?` at the cursor, walking from
// pos + offset; -1 when there is none.
std::int64_t ternaryColonAhead(const Parser& p, std::int64_t offset);
// At a `[` glued to the name just read: explicit type arguments of a call
// `name[T](...)`. On false nothing is consumed and `out` is untouched.
bool tryGluedTypeArgs(Parser& p, TypeList& out);

// Other expression forms with grammars of their own.
NodeRef parseLambda(Parser& p);
NodeRef parseCollectionLiteral(Parser& p);
// A ckList literal of the given elements at the token's position.
NodeRef newListLiteral(NodeList elements, const Token& at);
NodeRef parseHatchExpr(Parser& p);
// Cursor on `|>`: one pipe-forward step taking `left` as the first argument.
NodeRef parsePipeForwardCall(Parser& p, Node* left);

// ------------------------------------------------ statement half (pstmt)
NodeRef parseStatement(Parser& p);
NodeRef parseBlock(Parser& p);
NodeRef parseIfStmt(Parser& p);
NodeRef parseWhileStmt(Parser& p);
NodeRef parseDoWhileStmt(Parser& p);
NodeRef parseForStmt(Parser& p);
NodeRef parseWhenStmt(Parser& p);
NodeRef parseCaseStmt(Parser& p);
NodeRef parseDeleteStmt(Parser& p);
NodeRef parsePrintStmt(Parser& p);
NodeRef parsePrintfStmt(Parser& p);
NodeRef parseAssertStmt(Parser& p);
NodeRef parseStructDecl(Parser& p);
NodeRef parseEnumDecl(Parser& p);
NodeRef parseTraitDecl(Parser& p);
NodeRef parseImplBlock(Parser& p);
NodeRef parseFunctionDef(Parser& p);
NodeRef parseMacroDirective(Parser& p);
NodeRef parseDirectiveStmt(Parser& p, bool topLevel);
NodeRef parseCompileIf(Parser& p, bool topLevel);
bool atPosixLet(const Parser& p);
bool atPosixNamespace(const Parser& p);
// "__ombrix_<kind>_<n>", with n the next counter no token of the source uses.
std::string freshName(Parser& p, std::string_view kind);

// Declarations, types and parameters (grammars of their own Parts).
NodeRef parseDeclaration(Parser& p);
bool atKelsoLet(const Parser& p);
NodeRef parseTypedDeclaration(Parser& p);
NodeRef parseExport(Parser& p);
NodeRef parseRegisterPatterns(Parser& p);
std::vector<TypeParam> parseTypeParams(Parser& p);
TypeExprRef parseTypeExpr(Parser& p);
// One argument inside a type's brackets: a number (a lane count) or a type.
TypeExprRef parseTypeArg(Parser& p);
// A parameter list being filled, one entry per parameter in each list.
struct ParamList {
  StrList names;
  TypeList types;  // nil where no type was written
  std::vector<ParamMode> modes;
};
// Reads one parameter (mode word, name, `: [mode] type`) and appends it.
void parseParam(Parser& p, ParamList& list);

// Profile and declaration pre-scans.
void prescanProfilePragmas(Parser& p);
void checkTokenCapabilities(Parser& p);
void prescanTypeDecls(Parser& p);
void addBuiltinOverride(Parser& p, const std::string& name);

// Parse entry points.
struct ParseResult {
  bool ok = false;
  NodeRef program;
  std::string message;  // "lex error: ..." or "parse error: ..." when not ok
  // The included files, used modules and standard-library files this parse
  // read, with their digests.
  std::vector<SourceFileRead> filesRead;
};
NodeRef parseProgram(Parser& p);
ParseResult parseSource(std::string_view source, Dialect dialect, std::string_view baseDir,
                        bool testMode, std::string_view fileName, bool toolMode);

}  // namespace ombrix
