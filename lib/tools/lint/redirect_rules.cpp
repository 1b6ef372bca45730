// Rules on output redirection and child processes: a print redirected to a
// device path (not POSIX), a coprocess started but never closed, and shell
// commands, which the dorrik language forbids.
#include <algorithm>

#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Finds redirections and process calls by walking the tree, and turns to tokens only where a
// rewrite needs byte offsets. Device redirects are gathered into a list first, so the text is
// lexed only if there is one to look at; each then gets a rewrite or a plain warning. Coprocess
// calls are judged after the whole walk, because a close call may come later than the spawn it
// belongs to. Shell commands are reported during the walk itself, with the preludes and process
// module files exempt.
bool isDeviceTarget(std::string_view path) {
  if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr") return true;
  // Eight is the length of "/dev/fd/". The bare prefix must be refused here, because all_of is
  // true for an empty range. "/dev/fd/3" passes and "/dev/fd/3a" does not.
  if (!startsWith(path, "/dev/fd/") || path.size() == 8) return false;
  return std::all_of(path.begin() + 8, path.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// node points into the caller's tree and is not owned. isPrintf selects both the keyword to look
// for and the form of the rewrite.
struct DeviceRedirect {
  Node* node;
  bool isPrintf;
  std::string targetPath;
};

std::vector<DeviceRedirect> collectDeviceRedirects(Node* tree) {
  std::vector<DeviceRedirect> out;
  walkPreOrder(tree, [&out](Node* n) {
    if (n->kind() == nkPrint || n->kind() == nkPrintf) {
      const bool pf = n->kind() == nkPrintf;
      RedirectKind rk = pf ? n->pfRedirect() : n->prRedirect();
      const NodeRef& target = pf ? n->pfTarget() : n->prTarget();
      // Only a path written as a string literal can be judged here; a target computed at run time
      // is not collected.
      if ((rk == rkFile || rk == rkAppend) && target && target->kind() == nkString &&
          isDeviceTarget(target->strVal()))
        out.push_back({n, pf, target->strVal()});
    }
    return true;
  });
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The statement rewritten as a call on the standard library's stream, with
// its byte range; false when the statement's extent cannot be found.
bool deviceRedirectFix(const DeviceRedirect& dr, const std::vector<Token>& toks,
                       std::string_view source, int64_t& from, int64_t& to, std::string& text) {
  const TokenKind kw = dr.isPrintf ? tkPrintf : tkPrint;
  size_t i = 0;
  // The node gives a line and column but the rewrite needs byte offsets, so the statement's
  // keyword token is found by position and kind.
  while (i < toks.size() &&
         !(toks[i].line == dr.node->line && toks[i].col == dr.node->col && toks[i].kind == kw))
    i++;
  if (i == toks.size()) return false;
  const Token& keyword = toks[i];
  const int64_t start = keyword.srcStart;
  int64_t end = keyword.srcEnd;
  int64_t depth = 0;
  const Token* redirect = nullptr;
  for (size_t j = i + 1; j < toks.size(); ++j) {
    const Token& t = toks[j];
    const TokenKind k = t.kind;
    // These end the statement only at depth 0, so a newline or semicolon inside brackets does not
    // cut it short. A closing brace at depth 0 belongs to the enclosing block and stays outside
    // the range.
    if (depth == 0 && (k == tkEof || k == tkNewline || k == tkSemicolon || k == tkRBrace)) break;
    // The openers with an at sign or tag close with an ordinary bracket or brace, so one depth
    // counter serves them all.
    if (k == tkLBrace || k == tkLParen || k == tkLBracket || k == tkAtLBracket || k == tkAtLBrace ||
        k == tkAtTagLBracket || k == tkAtTagLBrace) {
      depth++;
    } else if (k == tkRParen || k == tkRBracket || k == tkRBrace) {
      if (depth > 0) depth--;
    } else if (depth == 0 && redirect == nullptr && (k == tkGt || k == tkAppend)) {
      // The first > or >> outside brackets is the redirect. In print (a > b) > "/dev/stderr" the
      // inner one is at depth 1 and is passed over as a comparison.
      redirect = &t;
    }
    if (t.srcEnd > start && t.srcEnd > end) end = t.srcEnd;
  }
  if (redirect == nullptr || end <= start || end > int64_t(source.size())) return false;
  // The arguments are the text between the keyword and the redirect operator, copied as written
  // apart from blanks at the ends.
  std::string_view args = trimBlanks(
      source.substr(size_t(keyword.srcEnd), size_t(redirect->srcStart - keyword.srcEnd)));
  const std::string stream =
      dr.targetPath == "/dev/stderr" ? "std.sys.io.stderr" : "std.sys.io.stdout";
  // A print without arguments writes the record, so print > "/dev/stderr" becomes
  // std.sys.io.stderr.writeln($0). For printf "%d", n the parentheses are added to give
  // write(sprintf("%d", n)); arguments already written as ("%d", n) keep their own pair.
  if (!dr.isPrintf)
    text = stream + ".writeln(" + (args.empty() ? std::string("$0") : std::string(args)) + ")";
  else if (args.size() >= 2 && args.front() == '(' && args.back() == ')')
    text = stream + ".write(sprintf" + std::string(args) + ")";
  else
    text = stream + ".write(sprintf(" + std::string(args) + "))";
  // The byte range is handed out only on success; every failing path returns before from, to or
  // text is touched.
  from = start;
  to = end;
  return true;
}

void collectCoprocessCalls(Node* n, std::vector<Node*>& spawns, bool& anyClose) {
  if (n == nullptr) return;
  // Generated functions are skipped with their whole body, so a spawn or close inside a wrapper
  // does not count as one made by the user's program.
  if (n->kind() == nkFunctionDef && isGeneratedName(n->fnName())) return;
  if (n->kind() == nkCall) {
    const std::string& c = n->callName();
    if (c == "coproc_open" || c == "coproc_spawn" || c == "dk_coprocess_spawn" ||
        c == "dk_native_coproc_spawn")
      spawns.push_back(n);
    if (c == "coproc_close" || c == "dk_coprocess_close" || c == "dk_native_coproc_wait" ||
        c == "dk_native_coproc_close")
      anyClose = true;
  }
  forEachChild(n, [&](Node* c) { collectCoprocessCalls(c, spawns, anyClose); });
}

bool isProcessModuleFile(std::string_view file) {
  if (file.empty()) return false;
  std::string p(file);
  // Backslashes become slashes first, so a path such as lib\std\process.drk meets the same suffix
  // test.
  std::replace(p.begin(), p.end(), '\\', '/');
  return endsWith(p, "/process.drk") || p == "process.drk" || p == "std/process.drk";
}

}  // namespace

void lintDeviceRedirects(LintResult& r, Node* tree, std::string_view source, Dialect d,
                         std::string_view mainFile) {
  std::vector<DeviceRedirect> redirects = collectDeviceRedirects(tree);
  if (redirects.empty()) return;
  std::optional<std::vector<Token>> toks;
  // Without source, or when lexing fails, toks stays empty and each redirect still gets its plain
  // warning.
  if (!source.empty()) toks = lintTokens(source, d, mainFile);
  for (const DeviceRedirect& dr : redirects) {
    const Node* n = dr.node;
    if (n->srcFile == "<coprocess-prelude>") continue;
    // Nodes known to come from another file are dropped, since the tokens and offsets describe the
    // main text only. If either name is empty the node is kept.
    if (!mainFile.empty() && !n->srcFile.empty() && n->srcFile != mainFile) continue;
    std::string msg = "non-POSIX device redirection to '" + dr.targetPath + "'; use std.io instead";
    int64_t from = 0;
    int64_t to = 0;
    std::string text;
    // The rewrite calls a stream module that no library provides yet: it is
    // offered for review, never applied by --fix.
    if (isDorrikFamily(d) && (dr.targetPath == "/dev/stdout" || dr.targetPath == "/dev/stderr") &&
        toks && deviceRedirectFix(dr, *toks, source, from, to, text)) {
      addFindingWithFix(r, std::move(msg), n->line, n->col, from, "dev-std-redirect", to,
                        std::move(text), false, n->srcFile);
    } else {
      addFinding(r, std::move(msg), n->line, n->col, lsWarn, "dev-std-redirect", n->srcFile);
    }
  }
}

void lintCoprocessLeaks(LintResult& r, Node* program) {
  std::vector<Node*> spawns;
  bool anyClose = false;
  collectCoprocessCalls(program, spawns, anyClose);
  // One close call anywhere silences the rule for every spawn, because calls are not paired by
  // handle. coproc_kill alone does not count as a close.
  if (anyClose) return;
  for (Node* call : spawns)
    addFinding(r,
               "coprocess spawn (" + call->callName() +
                   ") opens a subprocess but the program never calls coproc_close / "
                   "dk_coprocess_close / dk_native_coproc_close - the subprocess and its "
                   "pipe(s)/FIFO(s) leak; call coproc_close(HANDLE) (and coproc_kill first if "
                   "needed) when done with it",
               call->line, call->col, lsWarn, "coprocess-leak", call->srcFile);
}

void lintShellOut(LintResult& r, Node* tree, Dialect d, std::string_view mainFile) {
  if (!isDorrikFamily(d)) return;
  walkPreOrder(tree, [&](Node* n) {
    // A node without a file of its own is taken to belong to the main file, both for the exemption
    // and for the finding.
    std::string_view file = n->srcFile.empty() ? mainFile : std::string_view(n->srcFile);
    if (file == "<prelude>" || file == "<coprocess-prelude>" || isProcessModuleFile(file))
      return true;
    // Stays null unless the node runs a command. Redirects to files and the other getline and
    // getval modes leave it null and pass unreported.
    const char* what = nullptr;
    switch (n->kind()) {
      case nkPrint:
        if (n->prRedirect() == rkPipe) what = "print pipe '|'";
        break;
      case nkPrintf:
        if (n->pfRedirect() == rkPipe) what = "printf pipe '|'";
        break;
      case nkCall:
        if (n->callName() == "system") what = "system()";
        break;
      case nkGetline:
        if (n->glMode() == gmCmd) what = "command pipe '| getline'";
        break;
      case nkGetval:
        if (n->gvMode() == gmCmd) what = "command pipe '| getval'";
        break;
      default:
        break;
    }
    if (what != nullptr)
      addFinding(r,
                 std::string("shell-out via ") + what +
                     " is disallowed in Dorrik; use std.process or dk_native_* instead",
                 n->line, n->col, lsWarn, "shell-out", file);
    // Children are walked after a finding too, so a command nested in another command's arguments
    // gets its own warning.
    return true;
  });
}

}  // namespace ombrix
