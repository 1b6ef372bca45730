// What every part of the code-quality command shares: the severity scale, the
// finding record, the rule catalogue, the run's configuration with its
// command line and the ".cqa.toml" file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"

namespace ombrix {

// Every failure of the command: the text after "dorrik cqa: ".
class CqaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ordered: comparisons go by value. Scoped: the words are common names.
enum class CqaSeverity : std::uint8_t { advisory = 0, warning = 1, fatal = 2 };

std::string_view severityName(CqaSeverity s);
// "advisory", "info", "note", "warning", "warn", "fatal", "error" (any case,
// trimmed); CqaError "invalid severity 'TEXT'" otherwise.
CqaSeverity parseSeverityStr(std::string_view text);

struct CqaRuleInfo {
  std::string_view id;
  std::string_view slug;
  std::string_view description;
  std::string_view level;  // the SARIF default level
};

// The eleven rules in catalogue order.
const std::vector<CqaRuleInfo>& cqaRuleCatalogue();

struct CqaConfig {
  int maxCyclomaticWarn = 10;
  int maxCyclomaticFatal = 20;
  int maxCognitiveWarn = 15;
  int maxNestingWarn = 4;
  int maxFunctionStmtsWarn = 60;
  int maxFunctionStmtsFatal = 120;
  int maxFileStatements = 800;
  int maxParameterCount = 5;
  int maxHeadDocLines = 7;
  int maxCodeSiteDocLines = 3;
  int minDocRequiredCyclomatic = 3;
  int minDocRequiredStmts = 15;
  std::set<std::string> disabledRules;
  std::map<std::string, CqaSeverity> ruleSeverities;
  std::string baselineFile;
  std::string generateBaselineFile;
  bool ratchetMode = false;
  bool strictMode = false;
  bool exitZero = false;
  std::string outputFormat = "text";
  CqaSeverity failOn = CqaSeverity::warning;
};

struct CqaFinding {
  std::string ruleId;
  std::string slug;
  std::string msg;
  std::int64_t line = 0;
  std::int64_t col = 1;
  std::string srcFile;
  CqaSeverity severity = CqaSeverity::warning;
  std::int64_t metricValue = 0;
  std::int64_t metricThreshold = 0;
  std::string fingerprint;
};

CqaConfig newCqaConfig();

// What the command line gives besides the configuration record.
struct CqaArgs {
  bool help = false;  // -h or --help: print cqaUsageText, exit 0
  std::string configPath;
  std::optional<Dialect> dialect;
  std::vector<std::string> paths;
};

// Fills `config` from the arguments after "cqa"; raises CqaError for an
// unknown option, a missing value or an unknown dialect. Stops at help.
CqaArgs parseCqaArgs(const std::vector<std::string>& args, CqaConfig& config);
Dialect parseCqaDialect(std::string_view word);
const std::string& cqaUsageText();

// Validates the format, then reads the given configuration file or
// ".cqa.toml" in the current directory; raises CqaError with the message.
void loadCqaConfig(const std::string& configPath, CqaConfig& config);
// One configuration file into `config`; raises CqaError with the reader's
// message, an invalid severity or an invalid threshold.
void loadCqaToml(const std::string& path, CqaConfig& config);

// Trimmed of space, tab, line feed, vertical tab, form feed, carriage return.
std::string_view trimBlank(std::string_view s);
std::string lowerAscii(std::string_view s);

}  // namespace ombrix
