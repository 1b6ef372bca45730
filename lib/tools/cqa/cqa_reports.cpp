// Reports list the findings in the order given (file order, sorted within
// each file); SARIF also lists the whole rule catalogue.
#include "tools/cqa/cqa_reports.hpp"

#include <cstdint>

#include "tools/cqa/cqa_json.hpp"

namespace ombrix {

namespace {

// Turns a list of findings into one string of text, JSON or SARIF, in a single pass that keeps the
// list's order. The JSON and SARIF renderers build a tree of CqaJson values from the leaves up,
// move finished children into their parents and hand the root to dumpCqaJson. Text and JSON spell
// a severity through severityName, while SARIF uses the words of this switch, where advisory
// becomes "note" and fatal becomes "error". File names are escaped for SARIF alone, by sarifUri.
const char* sarifLevel(CqaSeverity s) {
  switch (s) {
    case CqaSeverity::advisory:
      return "note";
    case CqaSeverity::warning:
      return "warning";
    case CqaSeverity::fatal:
      return "error";
  }
  return "warning";
}

// Compares plain ranges, so the locale plays no part and bytes from 0x80 up fall through to the
// default. "%" is not in the list: a literal one in a file name becomes "%25" and cannot be read
// back as an escape.
bool keptInUri(unsigned char c, bool firstSegment) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '@':
    case '/':
      return true;
    case ':':
      // In the first segment a colon would read as a scheme.
      return !firstSegment;
    default:
      return false;
  }
}

}  // namespace

// Works byte by byte: "a:b/c:d" becomes "a%3Ab/c:d", and a two-byte UTF-8 letter such as C3 A9
// becomes "%C3%A9".
std::string sarifUri(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  bool firstSegment = true;
  for (char ch : path) {
    // Where char is signed, a byte such as 0xC3 would be negative, and so would the index c >> 4
    // into kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (keptInUri(c, firstSegment)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    // Cleared after the slash itself is written, so colons are kept from the next byte on.
    if (c == '/') firstSegment = false;
  }
  return out;
}

std::string renderCqaText(const std::vector<CqaFinding>& findings) {
  std::string out;
  for (const CqaFinding& f : findings) {
    out += f.srcFile.empty() ? std::string("<stdin>") : f.srcFile;
    out += ':' + std::to_string(f.line) + ':' + std::to_string(f.col) + ": ";
    out += severityName(f.severity);
    out += " [" + f.ruleId + "] (" + f.slug + "): " + f.msg + "\n";
  }
  return out;
}

std::string renderCqaJson(const std::vector<CqaFinding>& findings) {
  // Indexed by the enum's numeric value; the summary below reads 0 as advisory, 1 as warning and 2
  // as fatal, so the enumerators must keep those numbers.
  std::int64_t bySeverity[3] = {0, 0, 0};
  CqaJson list = CqaJson::array();
  for (const CqaFinding& f : findings) {
    ++bySeverity[static_cast<int>(f.severity)];
    CqaJson o = CqaJson::object();
    o["ruleId"] = f.ruleId;
    o["slug"] = f.slug;
    o["severity"] = std::string(severityName(f.severity));
    o["message"] = f.msg;
    o["file"] = f.srcFile;
    o["line"] = f.line;
    o["col"] = f.col;
    o["metricValue"] = f.metricValue;
    o["metricThreshold"] = f.metricThreshold;
    o["fingerprint"] = f.fingerprint;
    list.push_back(std::move(o));
  }
  CqaJson summary = CqaJson::object();
  summary["total"] = static_cast<std::int64_t>(findings.size());
  summary["fatal"] = bySeverity[2];
  summary["warning"] = bySeverity[1];
  summary["advisory"] = bySeverity[0];
  CqaJson top = CqaJson::object();
  top["version"] = "1.0.0";
  top["summary"] = std::move(summary);
  top["findings"] = std::move(list);
  return dumpCqaJson(top);
}

std::string renderCqaSarif(const std::vector<CqaFinding>& findings) {
  CqaJson rules = CqaJson::array();
  for (const CqaRuleInfo& r : cqaRuleCatalogue()) {
    CqaJson o = CqaJson::object();
    o["id"] = std::string(r.id);
    o["name"] = std::string(r.slug);
    o["shortDescription"] = CqaJson::object({{"text", std::string(r.description)}});
    o["defaultConfiguration"] = CqaJson::object({{"level", std::string(r.level)}});
    rules.push_back(std::move(o));
  }
  CqaJson results = CqaJson::array();
  for (const CqaFinding& f : findings) {
    CqaJson region = CqaJson::object();
    region["startLine"] = f.line;
    region["startColumn"] = f.col;
    CqaJson physical = CqaJson::object();
    physical["artifactLocation"] = CqaJson::object({{"uri", sarifUri(f.srcFile)}});
    physical["region"] = std::move(region);
    CqaJson location = CqaJson::object();
    location["physicalLocation"] = std::move(physical);
    CqaJson o = CqaJson::object();
    o["ruleId"] = f.ruleId;
    // The catalogue's level is just the rule's default. A rule such as CQA-COMP-001 can be
    // reported as a warning or as fatal, so the result states its own level.
    o["level"] = sarifLevel(f.severity);
    o["fingerprints"] = CqaJson::object({{"cqaAstSha256", f.fingerprint}});
    o["message"] = CqaJson::object({{"text", f.msg}});
    o["locations"] = CqaJson::array({std::move(location)});
    results.push_back(std::move(o));
  }
  CqaJson driver = CqaJson::object();
  driver["name"] = "Ombrix-CQA";
  driver["version"] = "1.0.0";
  driver["rules"] = std::move(rules);
  CqaJson run = CqaJson::object();
  run["tool"] = CqaJson::object({{"driver", std::move(driver)}});
  run["results"] = std::move(results);
  CqaJson top = CqaJson::object();
  top["$schema"] =
      "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
  top["version"] = "2.1.0";
  top["runs"] = CqaJson::array({std::move(run)});
  return dumpCqaJson(top);
}

}  // namespace ombrix
