// parseProgramOrExit and renderDoc: the output modes that need the program
// text but no analysis (formatted, highlighted, documented), each ending the
// process.
#include "parse_step.hpp"

#include <vector>

#include "frontend/registry/env_lookup.hpp"
#include "parse_call.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "sources.hpp"
#include "tools/format/format_checks.hpp"
#include "tools/format/highlight.hpp"

namespace ombrix {

namespace {

bool isTrimChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result points into the caller's text and lives no longer than it.
std::string_view trimView(std::string_view s) {
  while (!s.empty() && isTrimChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimChar(s.back())) s.remove_suffix(1);
  return s;
}

// Ends a line at "\n", "\r" or "\r\n", the pair counting once. "a\r\nb\n" gives "a", "b" and an
// empty last line, and an empty text gives one empty line. The views point into text, which must
// outlive them.
std::vector<std::string_view> sourceLines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view t(text);
  size_t start = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '\n' || t[i] == '\r') {
      lines.push_back(t.substr(start, i - start));
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') i++;
      start = i + 1;
    }
  }
  lines.push_back(t.substr(start));
  return lines;
}

// The flush comes before outputFailed is asked, so that a failure on buffered text still turns the
// status into 2.
[[noreturn]] void writeAndExit(const std::string& text) {
  try {
    writeStdout(text);
    flushStdout();
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  }
  ombrixExitProcess(outputFailed() ? 2 : 0);
}

// Only text that passed every check is printed: a refusal prints nothing on
// standard output, and the report says why.
[[noreturn]] void formatOrExit(const CliOptions& opts, const std::string& source) {
  FormatResult r = verifyFormattedTokens(source, opts.dialect);
  // writeAndExit does not return, so everything below handles a refusal.
  if (r.status == frOk) writeAndExit(r.text);
  if (r.status == frDoesNotTokenize) {
    writeStderrQuiet("ombrix: lex error: " + r.message + "\n");
    ombrixExitProcess(1);
  }
  std::string report = "ombrix: --format: " + std::string(formatStatusLabel(r.status)) + "\n";
  for (std::string_view line : splitLines(r.message)) {
    report += "    ";
    report += line;
    report += '\n';
  }
  writeStderrQuiet(report);
  ombrixExitProcess(1);
}

[[noreturn]] void highlightAndExit(const CliOptions& opts, const std::string& source) {
  std::string word = opts.theme;
  // The option wins over the environment, and the environment over "dark".
  if (word.empty()) word = envWithFallback("DORRIK_THEME", "OMBRIX_THEME", "");
  if (word.empty()) word = "dark";
  writeAndExit(highlightAnsi(source, opts.dialect, highlightThemeFromWord(word)));
}

}  // namespace

std::string renderDoc(const Node* program, const std::string& source) {
  if (program == nullptr) return "";
  std::vector<std::string_view> lines = sourceLines(source);
  std::string out = "# Documentation\n\n";
  // Only functions at the top level of the program are listed, in source order; other items and
  // empty references are passed over.
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const std::string& name = item->fnName();
    out += "## Function: `" + name + "`\n\n";
    out += "**Signature:**\n```\nfunction " + name + "(";
    const StrList& params = item->fnParams();
    for (size_t i = 0; i < params.size(); i++) {
      if (i) out += ", ";
      out += params[i];
    }
    out += ")\n```\n\n";
    std::vector<std::string_view> docLines;
    int64_t L = item->line;
    for (int64_t ln = L - 1; L >= 2 && ln > 0 && size_t(ln) <= lines.size(); ln--) {
      std::string_view t = trimView(lines[size_t(ln) - 1]);
      if (t.empty() || t[0] != '#') break;
      // Inserted at the front because the walk goes upwards, which restores the source order. One
      // "#" is removed, so "## Note" leaves "# Note".
      docLines.insert(docLines.begin(), trimView(t.substr(1)));
    }
    if (!docLines.empty()) {
      out += "**Documentation:**\n";
      for (std::string_view d : docLines) {
        out += d;
        out += '\n';
      }
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

// Returns only when none of the three modes is asked for. If several are, format comes before
// highlight and highlight before doc.
void parseProgramOrExit(const CliOptions& opts, const std::string& source) {
  if (opts.format) formatOrExit(opts, source);
  if (opts.highlight) highlightAndExit(opts, source);
  if (!opts.doc) return;
  // Both stay empty for a program given inline. With several program files, the first one names
  // the source and its directory.
  std::string base, file;
  if (!opts.progFiles.empty()) {
    file = opts.progFiles[0];
    base = parentDirectory(file);
  }
  // The early checks are left off, so a program that parses is documented even if they would
  // refuse it.
  ParsedProgram pr = parseProgramText(source, opts.dialect, base, false, file);
  if (!pr.ok) {
    writeStderrQuiet("ombrix: " + pr.message + "\n");
    ombrixExitProcess(1);
  }
  writeAndExit(renderDoc(pr.program.get(), source));
}

}  // namespace ombrix
