// Routines of the parser's statement half that its files share beyond the
// grammar entry points declared in parser.hpp: rules and patterns, function
// definitions, print arguments, the collection-loop lowering, top-level items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// An output redirection of print/printf; target is nil with rkNone.
struct Redirect {
  RedirectKind kind = rkNone;
  NodeRef target;
};

// `qualified`: a member of an impl or namespace block, where a built-in's
// name may be reused freely. `isMacro`: at `macro` instead of `function`.
NodeRef parseFunctionDef(Parser& p, bool qualified, bool isMacro);
// At `export`, which must be followed by `function`.
NodeRef parseExportedFunction(Parser& p, bool qualified);

NodeRef parseRule(Parser& p);
// The pattern alone; leaves the cursor on the `{` of an always-pattern.
NodeRef parsePattern(Parser& p);
// At `[` (dorrik family): the positional field rule starting at `start`.
NodeRef parsePositionalRule(Parser& p, const Token& start);

NodeList parsePrintArgs(Parser& p);
Redirect parseRedirect(Parser& p);

// The block that iterates `coll` binding keyVar and valueVar, built at
// (line, col) with hidden variables from freshName.
NodeRef lowerForPairs(Parser& p, const std::string& keyVar, const std::string& valueVar,
                      const NodeRef& coll, const NodeRef& body, std::int64_t line,
                      std::int64_t col);

// Top-level items: each appends the nodes it yields to `items`.
bool atNamespaceStart(const Parser& p);
void parseTopLevelItem(Parser& p, NodeList& items);
void parseTopLevelDeclaration(Parser& p, NodeList& items);
// Struct, enum, trait, impl, macro and directive items; false when none starts here.
bool parseTopLevelDeclItem(Parser& p, NodeList& out);
NodeList parseItemBlock(Parser& p);
// A BEGIN rule (not written as BEGIN) that runs `stmts` once at start-up.
NodeRef startupRule(NodeList stmts, std::int64_t line, std::int64_t col);
// `export function …` goes to `functions` (qualified inside a namespace);
// any other export runs as a start-up rule appended to `rules`.
void parseExportItem(Parser& p, bool inNamespace, NodeList& functions, NodeList& rules);
// An initialised top-level `let` becomes a start-up rule assigning (and, when
// frozen, freezing) the variable; other declarations append nothing.
void lowerTopLevelDeclaration(const NodeRef& decl, NodeList& items);
NodeRef parseTopLevelWhen(Parser& p);
// At a top-level `when` whose taken branch is decided (a program's second
// parse): appends that branch's items, skips the chain and answers true.
bool takeChosenWhen(Parser& p, NodeList& items);

// A coroutine hatch of a namespace granted a stack size (in MiB) by `use`
// gets it unless the hatch names its own size.
void applyCoopStackGrants(const NodeList& items,
                          const std::unordered_map<std::string, std::int64_t>& grants);

// Gives every node below `node` without a source-file name the name of its
// nearest ancestor that has one (`srcFile` at the top).
void stampSrcFile(Node* node, const std::string& srcFile);

// ------------------------------------ declarations, directives and case
// The common end of a directive or declaration: skips the directive's own
// closing token, then requires a statement end, else "unexpected trailing
// content after :><directive>".
void expectDirectiveEnd(Parser& p, std::string_view directive);
// True at end of input, a newline, a directive closer, `}` or `;`.
bool atDirectiveStatementEnd(const Parser& p);
// "<what> is retired; use <replacement> instead (see COMPTIME.md)".
[[noreturn]] void retiredDirectiveError(const Parser& p, std::string_view what,
                                        std::string_view replacement);

NodeRef parseSelect(Parser& p);
NodeRef parseArenaBlock(Parser& p);
// `name: Type` as a statement: the typed declaration, or, with `= init`,
// an assignment that declares the type (asgnDeclType), then a freeze of the
// name when the type was written `Bytes`.
NodeRef parseTypedStatement(Parser& p);
// The initialiser of a declaration written without one.
NodeRef zeroValueForType(const TypeExpr* type, std::int64_t line, std::int64_t col,
                         const Parser& p);
// text[first .. length - back], both inclusive.
std::string sliceStr(std::string_view text, std::size_t first, std::size_t back);

// One nkExternDef, or one per member of a group.
NodeList parseExternGroup(Parser& p);
// The condition of `:>if`/`:>elif` and the end of the directive.
NodeRef parseDirectiveCondition(Parser& p, std::string_view directive);
// At `when`: the compile-time conditional of statements.
NodeRef parseWhen(Parser& p);

// One pattern of a case arm.
struct CaseArmPattern {
  NodeList values;
  bool isDefault = false;
  bool isVariant = false;
  std::string variantName;
  StrList variantBindings;
  bool isRange = false;
  NodeRef rangeLo;
  NodeRef rangeHi;
  bool rangeHalfOpen = false;
  bool isTypeGuard = false;
  std::string guardTypeName;
  std::string guardBinding;
  bool isStructPattern = false;
  std::vector<std::pair<std::string, NodeRef>> structFieldPatterns;
};
void parseCaseArmPattern(Parser& p, CaseArmPattern& out, bool& seenDefault);
// Whether the tokens at the cursor begin a case arm; never moves the cursor
// and never raises for a malformed arm.
bool atCaseArmStart(Parser& p);

// Hidden temporaries of a lowering: inside a function body each becomes a
// `local` declaration appended to `out`, so recursive activations do not
// share them; elsewhere nothing is appended (they stay globals).
void declareHiddenLocals(const Parser& p, const StrList& names, std::int64_t line, std::int64_t col,
                         NodeList& out);

// Raises "<construct> is not supported yet" at the current token, for the
// constructs whose grammars do not exist yet.
[[noreturn]] void errNotSupported(const Parser& p, std::string_view construct);

}  // namespace ombrix
