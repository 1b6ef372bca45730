// Baseline files are read strictly (nlohmann's parser); members of the wrong
// JSON type are skipped, never fatal.
#include "tools/cqa/cqa_baseline.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "runtime/system/whole_file.hpp"
#include "tools/cqa/cqa_json.hpp"
#include "tools/lint/file_write.hpp"

namespace ombrix {

namespace {

// mkdir -p of the directory part of `path`.
void makeParentDirs(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // A bare file name or a file directly under the root needs no directory made.
  if (slash == std::string::npos || slash == 0) return;
  const std::string dir = path.substr(0, slash);
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  // Each prefix that ends before a slash, and then the whole of `dir`, is created in turn: "a/b"
  // makes "a" at i = 1 and "a/b" at i = 3. Starting at 1 keeps the leading slash of an absolute
  // path from yielding an empty part.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) throw CqaError(std::strerror(errno));
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the final path is checked
  // to be a directory.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw CqaError(std::string(std::strerror(ENOTDIR)));
}

}  // namespace

std::string renderBaseline(const std::vector<CqaFinding>& findings) {
  CqaJson prints = CqaJson::array();
  CqaJson list = CqaJson::array();
  for (const CqaFinding& f : findings) {
    // Duplicates are kept on purpose: checkRatchet lets each stored copy cover one finding.
    prints.push_back(f.fingerprint);
    CqaJson o = CqaJson::object();
    o["fingerprint"] = f.fingerprint;
    o["ruleId"] = f.ruleId;
    o["slug"] = f.slug;
    o["severity"] = std::string(severityName(f.severity));
    o["file"] = f.srcFile;
    o["message"] = f.msg;
    list.push_back(std::move(o));
  }
  CqaJson top = CqaJson::object();
  top["version"] = "1.0.0";
  top["totalCount"] = static_cast<std::int64_t>(findings.size());
  top["fingerprints"] = std::move(prints);
  top["findings"] = std::move(list);
  return dumpCqaJson(top);
}

void writeBaseline(const std::string& path, const std::vector<CqaFinding>& findings) {
  makeParentDirs(path);
  // Callers handle CqaError, so a write failure is translated and keeps its message.
  try {
    writeFileAtomic(path, renderBaseline(findings));
  } catch (const FileWriteError& e) {
    throw CqaError(e.what());
  }
}

RatchetResult checkRatchet(const std::string& path, const std::vector<CqaFinding>& findings) {
  std::string text;
  int err = 0;
  if (!readWholeFile(path, text, err)) throw CqaError(std::strerror(err));
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw CqaError(e.what());
  }
  if (!doc.is_object()) throw CqaError("the top level is not a JSON object");
  // Maps a fingerprint to how many findings it may still cover.
  std::map<std::string, std::int64_t> covered;
  std::int64_t baselineCount = 0;
  auto prints = doc.find("fingerprints");
  auto list = doc.find("findings");
  // The flat array wins even when it is empty; `findings` is consulted only if `fingerprints` is
  // absent or not an array.
  if (prints != doc.end() && prints->is_array()) {
    for (const auto& e : *prints) {
      if (!e.is_string()) continue;
      ++covered[e.get<std::string>()];
      ++baselineCount;
    }
  } else if (list != doc.end() && list->is_array()) {
    for (const auto& e : *list) {
      if (!e.is_object()) continue;
      auto fp = e.find("fingerprint");
      if (fp == e.end()) continue;
      ++covered[fp->is_string() ? fp->get<std::string>() : std::string()];
      ++baselineCount;
    }
  }
  auto total = doc.find("totalCount");
  if (total != doc.end()) {
    // The unsigned test comes first because nlohmann's is_number_integer is true for unsigned
    // numbers too. Clamping keeps a huge total from turning negative; a total that is not an
    // integer leaves the counted entries in force.
    if (total->is_number_unsigned())
      baselineCount = static_cast<std::int64_t>(
          std::min<std::uint64_t>(total->get<std::uint64_t>(), INT64_MAX));
    else if (total->is_number_integer())
      baselineCount = total->get<std::int64_t>();
  }
  RatchetResult r;
  for (const CqaFinding& f : findings) {
    auto it = covered.find(f.fingerprint);
    // Each match uses up one stored copy: with a fingerprint stored twice and found three times,
    // the third finding is new.
    if (it != covered.end() && it->second >= 1)
      --it->second;
    else
      r.newViolations.push_back(f);
  }
  const std::int64_t current = static_cast<std::int64_t>(findings.size());
  // Without new violations the findings cannot outnumber the entries counted above, so the second
  // test matters only when `totalCount` states a smaller number.
  r.passed = r.newViolations.empty() && current <= baselineCount;
  return r;
}

}  // namespace ombrix
