// A directory that cannot be opened is an error: a gate must not pass code it
// never analysed.
#include "tools/cqa/cqa_files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frontend/lex/dialect_choice.hpp"
#include "frontend/lex/lexer.hpp"
#include "frontend/modules/module_resolve.hpp"
#include "frontend/parse/parser.hpp"
#include "tools/cqa/cqa_control_rules.hpp"
#include "tools/cqa/cqa_findings.hpp"
#include "tools/cqa/cqa_routine.hpp"

namespace ombrix {

namespace {

// The length is tested first, because the subtraction would wrap round for a name shorter than the
// suffix.
bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isSourceName(const std::string& name) {
  return endsWith(name, ".drk") || endsWith(name, ".dorr") || endsWith(name, ".awk");
}

// Relative paths of the source files under `root` + "/" + `rel`.
void walkDirectory(const std::string& root, const std::string& rel,
                   std::vector<std::string>& found) {
  const std::string dirPath = rel.empty() ? root : root + "/" + rel;
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) throw CqaError("cannot read '" + dirPath + "': " + std::strerror(errno));
  // All entries are read and the directory is closed before any subdirectory is entered, so the
  // recursion holds one directory open at a time, however deep the tree.
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // Some file systems do not report the entry type, so it is looked up. lstat is used because
    // stat would report a link's target and the link would get past the test below.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat((dirPath + "/" + name).c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    // Following links could lead the walk round in a loop, for instance through one that points to
    // a parent directory.
    if (type == DT_LNK) continue;
    entries.emplace_back(std::move(name), type == DT_DIR);
  }
  // Saved first, because closedir may change errno.
  const int readErr = errno;
  ::closedir(dir);
  if (readErr) throw CqaError("cannot read '" + dirPath + "': " + std::strerror(readErr));
  // Entries come in the order the system gave them; the caller sorts the complete list.
  for (auto& [name, isDir] : entries) {
    std::string child = rel.empty() ? name : rel + "/" + name;
    if (isDir)
      walkDirectory(root, child, found);
    else if (isSourceName(child))
      found.push_back(std::move(child));
  }
}

// "src//" becomes "src", but a lone "/" stays, since an empty path would no longer name the root.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// The order of the arguments is kept and duplicates are not removed: a file that is named directly
// and also lies in a named directory appears twice. Sorting applies within each directory
// argument, not to the whole list.
std::vector<std::string> collectCqaFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    // Tested before stat, so a file that is really called "-" has to be given as "./-".
    if (path == "-") {
      files.push_back(path);
      continue;
    }
    struct stat st;
    // stat follows links, unlike the walk: a link named as an argument is accepted and stands for
    // its target.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
      const std::string root = withoutTrailingSlashes(path);
      std::vector<std::string> found;
      walkDirectory(root, "", found);
      // Directory order varies between systems and runs; sorting makes the reports repeatable.
      std::sort(found.begin(), found.end());
      for (const std::string& rel : found)
        files.push_back(root == "/" ? "/" + rel : root + "/" + rel);
    } else if (exists && S_ISREG(st.st_mode)) {
      files.push_back(path);
    } else {
      // Also reached by a path that exists but is neither a directory nor a regular file.
      throw CqaError("file or directory not found: " + path);
    }
  }
  return files;
}

Dialect cqaDialectFor(const std::string& path, std::optional<Dialect> explicitDialect) {
  // The same rule as the other tools: an .awk file in the dialect ombrix
  // runs it in, everything else (standard input too) as dorrik.
  if (explicitDialect) return *explicitDialect;
  return dialectForSourceName(path);
}

std::vector<CqaFinding> analyzeFileCqa(const std::string& displayName, std::string source,
                                       Dialect dialect,
                                       const std::shared_ptr<const CqaConfig>& config) {
  // Text from standard input has no directory of its own, so the parser gets an empty base.
  const std::string baseDir =
      displayName.empty() || displayName == "<stdin>" ? std::string() : directoryOf(displayName);
  ParseResult parsed;
  try {
    parsed = parseSource(source, dialect, baseDir, false, displayName, true);
  } catch (const std::exception& e) {
    // Callers then have a single exception type to handle. The text is passed on as it is, without
    // the "syntax error" prefix used below.
    throw CqaError(e.what());
  }
  // Past this point the program is not null, which the loop over its items relies on.
  if (!parsed.ok || !parsed.program)
    throw CqaError(displayName + ": syntax error: " + parsed.message);

  CqaFileContext ctx;
  ctx.config = config;
  ctx.dialect = dialect;
  ctx.srcFile = displayName;
  // A lexer failure does not fail the analysis: the tree and the raw lines are already enough for
  // most rules. With no tokens, the check of inline comments finds nothing.
  try {
    ctx.tokens = tokenize(source, dialect, true, displayName);
  } catch (const LexError&) {
    ctx.tokens.clear();
  }
  ctx.lines = splitCqaLines(source);
  // The source is moved away here, so parsing, tokenizing and line splitting have to come before
  // this.
  ctx.source = std::move(source);
  ctx.program = parsed.program;
  // Must precede the analysis below, because addCqaFinding consults the suppressions at the moment
  // a finding is made; one added later would hide nothing.
  ctx.suppressions = parseSuppressions(ctx.lines);
  ctx.resultFuncs = collectResultFuncs(ctx.program.get());

  // An item may come from another file than the one analysed. It is skipped here, so that its
  // findings are not reported under this file's name. An item without a file name counts as this
  // file's own.
  auto foreign = [&displayName](const Node* item) {
    return !item->srcFile.empty() && !displayName.empty() && item->srcFile != displayName;
  };
  for (const NodeRef& ref : ctx.program->items()) {
    const Node* item = ref.get();
    if (!item || foreign(item)) continue;
    switch (item->kind()) {
      case nkFunctionDef: {
        const std::string& n = item->fnName();
        // Top-level functions whose names start with "dk_" or "__" are skipped. The members of an
        // actor, further down, do not go through this name test.
        if (n.compare(0, 3, "dk_") != 0 && n.compare(0, 2, "__") != 0) analyzeCqaRoutine(ctx, item);
        break;
      }
      case nkRule:
        if (!item->ruleUseInit()) analyzeCqaRoutine(ctx, item);
        break;
      case nkNamespaceActor:
        for (const NodeRef& inner : item->nsActorItems())
          if (inner && (inner->kind() == nkFunctionDef || inner->kind() == nkRule))
            analyzeCqaRoutine(ctx, inner.get());
        break;
      default:
        break;
    }
  }
  // Findings with equal file, line, column and rule stay in the order in which they were recorded,
  // so repeated runs give the same list.
  std::stable_sort(
      ctx.findings.begin(), ctx.findings.end(),
      [](const CqaFinding& a, const CqaFinding& b) { return compareCqaFindings(a, b) < 0; });
  return std::move(ctx.findings);
}

}  // namespace ombrix
