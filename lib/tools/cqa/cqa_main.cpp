// Every error ends the run with one "dorrik cqa: " line and status 2 before
// any report is printed; a report that cannot be written is an error too.
#include "tools/cqa/cqa_main.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/system/os_utils.hpp"
#include "runtime/system/whole_file.hpp"
#include "tools/cqa/cqa_baseline.hpp"
#include "tools/cqa/cqa_config.hpp"
#include "tools/cqa/cqa_files.hpp"
#include "tools/cqa/cqa_reports.hpp"

namespace ombrix {

namespace {

// Runs the command from its arguments to its exit status. The arguments and then the configuration
// file fill one shared configuration, the input files are analysed one after another, and their
// findings are gathered in one list. That list either becomes a new baseline, which ends the run,
// or passes through the optional ratchet, is rendered and decides the status. Failures travel as
// CqaError up to the entry point, which turns them into the error line.
[[noreturn]] void cqaFail(const std::string& message) {
  writeStderrQuiet("dorrik cqa: " + message + "\n");
  ombrixExitProcess(2);
}

// Standard input to its end; a second "-" then reads an empty text.
bool readStandardInput(std::string& out, int& err) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    err = errno;
    return false;
  }
}

// False with errno when the text could not all be written (a reader that
// went away, EPIPE, is not a failure of the command).
bool writeStandardOutput(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // One write may take only part of the text, so the loop goes on from the bytes already
    // accepted.
    ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) return true;
    // A write that returns 0 sets no errno, and callers build their message from it, so it gets a
    // value here.
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes; a directory or a missing path
  // does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int runCqa(const std::vector<std::string>& args) {
  auto config = std::make_shared<CqaConfig>(newCqaConfig());
  CqaArgs parsed = parseCqaArgs(args, *config);
  // Help is answered before the configuration file is loaded, so an unusable configuration cannot
  // block it.
  if (parsed.help) {
    if (!writeStandardOutput(cqaUsageText()))
      throw CqaError(std::string("cannot write the help text: ") + std::strerror(errno));
    return 0;
  }
  loadCqaConfig(parsed.configPath, *config);
  if (parsed.paths.empty()) throw CqaError("no input files specified (see --help)");
  const std::vector<std::string> files = collectCqaFiles(parsed.paths);

  std::vector<CqaFinding> all;
  for (const std::string& path : files) {
    const bool stdinFile = path == "-";
    const std::string display = stdinFile ? "<stdin>" : path;
    std::string text;
    int err = 0;
    if (!(stdinFile ? readStandardInput(text, err) : readWholeFile(path, text, err)))
      throw CqaError("cannot read '" + display + "': " + std::strerror(err));
    std::vector<CqaFinding> found =
        analyzeFileCqa(display, std::move(text), cqaDialectFor(path, parsed.dialect), config);
    all.insert(all.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
  }

  // Writing a baseline replaces the report: nothing is printed, and the status is 0 however severe
  // the findings are.
  if (!config->generateBaselineFile.empty()) {
    try {
      writeBaseline(config->generateBaselineFile, all);
    } catch (const CqaError& e) {
      throw CqaError("failed to write baseline '" + config->generateBaselineFile +
                     "': " + e.what());
    }
    return 0;
  }

  std::vector<CqaFinding> report = std::move(all);
  bool ratchetFailed = false;
  // A named baseline switches the comparison on even without ratchet mode; ratchet mode alone
  // falls back to the default file name in the working directory.
  std::string baseline = config->baselineFile;
  if (baseline.empty() && config->ratchetMode) baseline = ".cqa-baseline.json";
  if (!baseline.empty()) {
    if (!isRegularFile(baseline)) throw CqaError("baseline file not found: " + baseline);
    RatchetResult r;
    try {
      r = checkRatchet(baseline, report);
    } catch (const CqaError& e) {
      throw CqaError("invalid baseline file '" + baseline + "': " + e.what());
    }
    // From here on only the new violations count, both in the printed report and in the severity
    // check below.
    report = std::move(r.newViolations);
    ratchetFailed = !r.passed;
  }

  const std::string& format = config->outputFormat;
  // A format other than sarif or json is rendered as text.
  const std::string text = format == "sarif"  ? renderCqaSarif(report)
                           : format == "json" ? renderCqaJson(report)
                                              : renderCqaText(report);
  if (!writeStandardOutput(text))
    throw CqaError(std::string("cannot write the report: ") + std::strerror(errno));

  // The order matters: exitZero hides findings and a failed ratchet alike, though not errors,
  // which have already left by exception. A failed ratchet then gives 1 whatever the severities
  // are.
  if (config->exitZero) return 0;
  if (ratchetFailed) return 1;
  for (const CqaFinding& f : report)
    if (f.severity >= config->failOn) return 1;
  return 0;
}

}  // namespace

void cqaMain(const std::vector<std::string>& args) {
  int status = 2;
  try {
    status = runCqa(args);
  } catch (const CqaError& e) {
    cqaFail(e.what());
  }
  ombrixExitProcess(status);
}

}  // namespace ombrix
