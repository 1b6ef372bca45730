// kelso-to-dorrik: explains each binding that the dorrik dialects' frozen
// types leave boxed, and offers to unquote a canonical integer literal when
// that literal is the binding's only string use. The analysis runs on a copy,
// so the caller's tree is left as it was.
#include <charconv>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Runs the analyzer on a copy of the tree and turns each inference conflict into one finding. The
// conflict's message is parsed back into names, types and positions. Where a string meets a
// number, the caller's tree is searched for the literal on the string side's line, and the token
// at the same position supplies the byte range of the fix. When a step fails, the conflict falls
// through to a warning that suggests splitting the binding. The parsed fields count only when ok
// is set, because a failed parse can leave some of the numbers filled in.
struct BindingConflict {
  bool ok = false;
  std::string name;
  std::string inferredType;
  int64_t inferredLine = 0;
  int64_t inferredCol = 0;
  std::string usedType;
  int64_t usedLine = 0;
  int64_t usedCol = 0;
};

// The whole text has to be one decimal number that fits int64_t: from_chars takes no leading space
// or plus sign, and the end check refuses "12a". That input still writes 12 to out, so out means
// something only when the result is true.
bool wholeInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Cuts the text between `from` (searched at pos) and the next `to`; pos
// moves past the cut.
bool cut(std::string_view msg, size_t& pos, std::string_view from, std::string_view to,
         std::string_view& out) {
  size_t a = msg.find(from, pos);
  if (a == std::string_view::npos) return false;
  a += from.size();
  size_t b = to.empty() ? msg.size() : msg.find(to, a);
  if (b == std::string_view::npos) return false;
  out = msg.substr(a, b - a);
  // pos stops at the start of the closing marker, not after it, so the next call can use the same
  // marker as its opening one. On failure neither pos nor out changes.
  pos = b;
  return true;
}

}  // namespace

BindingConflict parseBindingConflict(std::string_view msg) {
  BindingConflict c;
  size_t pos = 0;
  std::string_view name, it, il, ic, ut, ul, uc;
  if (!cut(msg, pos, "binding '", "'", name)) return c;
  pos++;
  if (!cut(msg, pos, "was inferred ", " at line ", it)) return c;
  if (!cut(msg, pos, " at line ", ":", il)) return c;
  if (!cut(msg, pos, ":", " but is used as ", ic)) return c;
  if (!cut(msg, pos, " but is used as ", " at line ", ut)) return c;
  if (!cut(msg, pos, " at line ", ":", ul)) return c;
  pos++;
  // The last column ends at a semicolon if there is one, otherwise at the end of the message.
  size_t semi = msg.find(';', pos);
  uc = msg.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
  if (!wholeInt(il, c.inferredLine) || !wholeInt(ic, c.inferredCol) || !wholeInt(ul, c.usedLine) ||
      !wholeInt(uc, c.usedCol))
    return c;
  c.name = std::string(name);
  c.inferredType = std::string(it);
  c.usedType = std::string(ut);
  c.ok = true;
  return c;
}

bool isCanonicalIntText(std::string_view text) {
  int64_t v = 0;
  if (!wholeInt(text, v)) return false;
  // Printing the value back must reproduce the text, so "42" and "-5" pass, while "007" (prints 7)
  // and "-0" (prints 0) do not. Unquoting those would change what the program prints.
  return std::to_string(v) == text;
}

namespace {

// For anything but a declaration the caller must have checked that n is an assignment to a plain
// variable, because the last line reads the target's name without a test. A declaration matches by
// either of its two names.
bool bindsName(const Node* n, const std::string& name) {
  if (n->kind() == nkLet || n->kind() == nkLocal || n->kind() == nkStatic)
    return n->declName() == name || n->declOriginalName() == name;
  return n->asgnTarget()->varName() == name;
}

// The string literal that initialises or assigns the named binding on the
// line (the first in pre-order); another binding's literal is never taken.
const Node* findStringInitAtLine(Node* program, int64_t line, const std::string& name) {
  const Node* found = nullptr;
  walkPreOrder(program, [&](Node* n) {
    // This guard keeps the first match, since a later node on the same line can no longer
    // overwrite found.
    if (found != nullptr) return false;
    if ((n->kind() == nkLet || n->kind() == nkLocal || n->kind() == nkStatic) && n->line == line &&
        n->declInit() && n->declInit()->kind() == nkString && bindsName(n, name))
      found = n->declInit().get();
    else if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->line == line &&
             n->asgnTarget() && n->asgnTarget()->kind() == nkVar && n->asgnValue() &&
             n->asgnValue()->kind() == nkString && bindsName(n, name))
      found = n->asgnValue().get();
    return found == nullptr;
  });
  return found;
}

bool isComparison(BinOp op) {
  return op == boLt || op == boLe || op == boGt || op == boGe || op == boEq || op == boNe;
}

// Whether the binding is an operand of a comparison: a string that becomes
// a number compares by value instead of by text ("10" < "9" flips).
bool bindingIsCompared(Node* program, const std::string& name) {
  // The match is by name alone over the whole program, so a single compared variable of that name
  // is enough for a true result.
  bool compared = false;
  walkPreOrder(program, [&](Node* n) {
    if (compared) return false;
    if (n->kind() == nkBinary && isComparison(n->binOp())) {
      for (const Node* side : {n->binL().get(), n->binR().get()})
        if (side != nullptr && side->kind() == nkVar && side->varName() == name) compared = true;
    }
    return !compared;
  });
  return compared;
}

}  // namespace

void lintKelsoToDorrik(LintResult& r, Node* program, std::string_view source, Dialect d,
                       std::string_view mainFile) {
  if (program == nullptr || !isDorrikFamily(d)) return;
  // Only the analyzer sees the copy. The literal search and the comparison test below use program
  // itself.
  NodeRef copy = copyTree(program);
  AnalysisResult analysis;
  analyze(copy.get(), d, analysis);
  if (analysis.inferenceConflicts.empty()) return;
  // An empty source or a failed lex leaves this list empty, which rules out the fix but not the
  // warning.
  std::vector<Token> toks;
  if (!source.empty())
    if (auto t = lintTokens(source, d, mainFile)) toks = std::move(*t);
  for (const Diagnostic& conflict : analysis.inferenceConflicts) {
    BindingConflict c = parseBindingConflict(conflict.msg);
    const std::string name = c.ok ? c.name : "a binding";
    int64_t stringLine = 0;
    if (c.ok) {
      if (c.inferredType == "tyStr" && (c.usedType == "tyInt" || c.usedType == "tyFloat"))
        stringLine = c.inferredLine;
      else if ((c.inferredType == "tyInt" || c.inferredType == "tyFloat") && c.usedType == "tyStr")
        stringLine = c.usedLine;
    }
    if (stringLine > 0 && !toks.empty()) {
      const Node* lit = findStringInitAtLine(program, stringLine, c.name);
      if (lit != nullptr && isCanonicalIntText(lit->strVal())) {
        const Token* tok = nullptr;
        // The fix needs byte offsets, which are taken from the token, so the literal is paired
        // with the string token at its exact line and column.
        for (const Token& t : toks)
          if (t.kind == tkString && t.line == lit->line && t.col == lit->col) {
            tok = &t;
            break;
          }
        if (tok != nullptr && 0 <= tok->srcStart && tok->srcStart < tok->srcEnd &&
            tok->srcEnd <= int64_t(source.size())) {
          const std::string& v = lit->strVal();
          // The token's range is replaced by the bare digits, so x = "10" becomes x = 10. The flag
          // is false when the binding is compared, which leaves the edit to a person.
          addFindingWithFix(r,
                            "kelso-to-dorrik: binding '" + name +
                                "' is reused as a number and a string; the string literal \"" + v +
                                "\" is the canonical form of " + v + ", so unquoting it types '" +
                                name + "' native (int64) and preserves behavior",
                            lit->line, lit->col, tok->srcStart, "kelso-to-dorrik", tok->srcEnd, v,
                            !bindingIsCompared(program, c.name), mainFile);
          // Skips the general warning, so each conflict gives exactly one finding.
          continue;
        }
      }
    }
    std::string detail;
    // The diagnostic's own position serves when its message could not be parsed; otherwise the
    // place of the conflicting use replaces it.
    int64_t line = conflict.line;
    int64_t col = conflict.col;
    if (c.ok) {
      detail = "binding '" + name + "' is inferred " + c.inferredType + " at line " +
               std::to_string(c.inferredLine) + ":" + std::to_string(c.inferredCol) +
               " but reused as " + c.usedType + " at line " + std::to_string(c.usedLine) + ":" +
               std::to_string(c.usedCol);
      line = c.usedLine;
      col = c.usedCol;
    } else {
      detail = conflict.msg;
    }
    addFinding(r,
               "kelso-to-dorrik: " + detail +
                   "; the Dorrik dialect freezes a binding's type, so this stays boxed - split "
                   "into two bindings (e.g. '" +
                   name + "' and '" + name + "_num') to type it native (human review required)",
               line, col, lsWarn, "kelso-to-dorrik", mainFile);
  }
}

}  // namespace ombrix
