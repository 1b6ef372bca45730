// The lint, fix and copy-on-write actions of the pipeline. Fixes are applied
// from the end of a text towards its start, overlapping ones skipped, and a
// repaired text that no longer parses is never written.
#include "lint_action.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "frontend/parse/parse_entry.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "parse_call.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "sources.hpp"
#include "tools/lint/file_write.hpp"
#include "tools/lint/lint_driver.hpp"

namespace ombrix {

namespace {

std::string findingFile(const LintFinding& f, const PipelineContext& ctx) {
  if (!f.srcFile.empty()) return f.srcFile;
  if (!ctx.opts.progFiles.empty()) return ctx.opts.progFiles[0];
  return "<inline>";
}

// "FILE:LINE:COL" of a finding. The rules see several program files as the
// one joined text: its line becomes the file's own and the file is named.
std::string findingPlace(const LintFinding& f, const PipelineContext& ctx) {
  std::string file = findingFile(f, ctx);
  int64_t line = f.line;
  if (ctx.opts.progFiles.size() >= 2 && (f.srcFile.empty() || f.srcFile == ctx.programFile) &&
      f.line >= 1) {
    std::string inFile = fileOfLine(ctx.sourceSegments, f.line, line);
    if (!inFile.empty()) file = std::move(inFile);
  }
  return file + ":" + std::to_string(line) + ":" + std::to_string(f.col);
}

std::string dirOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

CowMutationMode cowModeOf(const PipelineContext& ctx) {
  return CowMutationMode(ctx.opts.cowMutation <= 2 ? ctx.opts.cowMutation : 1);
}

void reportFindings(const std::vector<LintFinding>& findings, const PipelineContext& ctx) {
  size_t errors = 0;
  for (const LintFinding& f : findings) {
    std::string line = findingPlace(f, ctx) + ": " + (f.sev == lsError ? "error" : "warning");
    if (!f.rule.empty()) line += " (" + f.rule + ")";
    line += ": " + f.msg;
    if (f.fix) line += f.fix->safe ? " [fixable: --fix]" : " [suggestion]";
    writeStderrQuiet(line + "\n");
    if (f.sev == lsError) errors++;
  }
  if (errors > 0) {
    writeStderrQuiet("ombrix: " + std::to_string(errors) +
                     " lint error(s) (--cow-mutation=error); refusing to build\n");
    ombrixExitProcess(1);
  }
}

void writeUnchanged(const std::string& path, const std::string& content, bool toStdout) {
  if (toStdout)
    writeStdout(content);
  else
    writeStderrQuiet("ombrix: --fix: 0 fixes applied (" + (path.empty() ? "file" : path) +
                     " untouched)\n");
}

void applyFixesToFile(PipelineContext& ctx, const std::string& path, std::vector<LintFix> fixes) {
  const bool toStdout = ctx.opts.toStdout;
  std::string content;
  if (path == ctx.programFile) {
    content = ctx.programText;
  } else {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    if (in) buf << in.rdbuf();
    if (!in || in.bad()) {
      writeStderrQuiet("ombrix: --fix: cannot read '" + path + "': " + std::strerror(errno) + "\n");
      ombrixExitProcess(2);
    }
    content = buf.str();
  }
  std::stable_sort(fixes.begin(), fixes.end(),
                   [](const LintFix& a, const LintFix& b) { return a.srcStart > b.srcStart; });
  std::string text = content;
  int64_t applied = 0;
  int64_t limit = int64_t(content.size());  // start of the last applied fix
  for (const LintFix& fx : fixes) {
    if (fx.srcStart < 0 || fx.srcEnd > int64_t(content.size()) || fx.srcEnd < fx.srcStart ||
        fx.srcEnd > limit)
      continue;
    text.replace(size_t(fx.srcStart), size_t(fx.srcEnd - fx.srcStart), fx.replacement);
    limit = fx.srcStart;
    applied++;
  }
  if (applied == 0) {
    writeUnchanged(path, content, toStdout);
    return;
  }
  // Whether it parses at all: a `when` choosing struct or enum declarations
  // need not be decided for that.
  WhenChoices undecided;
  ParsedProgram pr =
      parseProgramText(text, ctx.opts.dialect, path.empty() ? ctx.baseDir : dirOfPath(path), false,
                       path, false, &undecided);
  if (!pr.ok) {
    writeStderrQuiet("ombrix: --fix: applied fixes to " + (path.empty() ? "source" : path) +
                     " would not re-parse; leaving original unchanged (report with --lint to "
                     "inspect)\n");
    if (toStdout) writeStdout(content);
    return;
  }
  if (path.empty() || toStdout) {
    writeStderrQuiet("ombrix: --fix: applied " + std::to_string(applied) + " safe fix(es)\n");
    writeStdout(text);
    return;
  }
  try {
    writeFileAtomic(path, text);
  } catch (const FileWriteError& e) {
    writeStderrQuiet("ombrix: --fix: failed to write '" + path + "': " + e.what() + "\n");
    ombrixExitProcess(2);
  }
  writeStderrQuiet("ombrix: --fix: rewrote " + path + " (" + std::to_string(applied) +
                   (applied == 1 ? " fix)\n" : " fixes)\n"));
}

void printCowFinding(const LintFinding& f, const PipelineContext& ctx, const char* word) {
  // An inline program has no file name: it is named as the lint report names it.
  writeStderrQuiet(findingPlace(f, ctx) + ": " + word + " (" + f.rule + "): " + f.msg + "\n");
}

}  // namespace

NodeRef programForLint(const PipelineContext& ctx) {
  if (ctx.pristineProgram) return copyTree(ctx.pristineProgram.get());
  ParseResult pr = parseSourceDecidingWhens(ctx.programText, ctx.opts.dialect, ctx.baseDir, false,
                                            ctx.programFile, false);
  return pr.ok ? pr.program : NodeRef();
}

void applyFixes(PipelineContext& ctx) {
  NodeRef tree = programForLint(ctx);
  std::vector<LintFinding> findings =
      lintProgram(ctx.program.get(), ctx.opts.dialect, tree.get(), ctx.programText, false,
                  ctx.programFile, {}, cowModeOf(ctx), ctx.opts.writtenDialect);
  if (!ctx.opts.fix) {
    // Warnings alone stop nothing: the actions after this one still run.
    reportFindings(findings, ctx);
    return;
  }
  // The fixes are places in the joined text of the program files, which is
  // no file's content: written back, it would replace the first file.
  if (ctx.opts.progFiles.size() >= 2) {
    writeStderrQuiet("ombrix: --fix takes one program file\n");
    ombrixExitProcess(2);
  }
  // Groups in the order their files first appear among the findings.
  std::vector<std::pair<std::string, std::vector<LintFix>>> groups;
  for (const LintFinding& f : findings) {
    if (!f.fix || !f.fix->safe) continue;
    const std::string path = f.srcFile.empty() ? ctx.programFile : f.srcFile;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&path](const auto& g) { return g.first == path; });
    if (it == groups.end()) {
      groups.emplace_back(path, std::vector<LintFix>());
      it = groups.end() - 1;
    }
    it->second.push_back(*f.fix);
  }
  if (groups.empty()) {
    writeUnchanged(ctx.programFile, ctx.programText, ctx.opts.toStdout);
  } else {
    for (auto& g : groups) applyFixesToFile(ctx, g.first, std::move(g.second));
  }
  flushStdout();
  ombrixExitProcess(0);
}

void checkCowMutationPolicy(PipelineContext& ctx) {
  ctx.cowClean = false;
  const bool dorrik = isDorrikFamily(ctx.opts.dialect);
  const bool gate = dorrik && ctx.opts.cowMutation == 2 && !ctx.opts.lint;
  if (!ctx.cowAdvisory && !gate) return;
  // The rules only read the tree: the pristine parse serves without a copy.
  NodeRef reparsed;
  Node* tree = ctx.pristineProgram.get();
  if (tree == nullptr) {
    reparsed = programForLint(ctx);
    tree = reparsed.get();
  }
  if (ctx.cowAdvisory) {
    std::vector<LintFinding> findings =
        lintCowOnly(tree, ctx.opts.dialect, ctx.programText, ctx.programFile, cmWarn);
    size_t count = 0;
    for (const LintFinding& f : findings) {
      if (f.sev != lsWarn || f.rule != "cow-mutation-callsite") continue;
      printCowFinding(f, ctx, "warning");
      count++;
    }
    ctx.cowClean = count == 0;
  }
  if (gate) {
    std::vector<LintFinding> findings =
        lintCowOnly(tree, ctx.opts.dialect, ctx.programText, ctx.programFile, cmError);
    size_t errors = 0;
    for (const LintFinding& f : findings) {
      if (f.sev != lsError) continue;
      printCowFinding(f, ctx, "error");
      errors++;
    }
    if (errors > 0) {
      writeStderrQuiet("ombrix: " + std::to_string(errors) +
                       " lint error(s) (--cow-mutation=error); refusing to build\n");
      ombrixExitProcess(1);
    }
  }
}

}  // namespace ombrix
