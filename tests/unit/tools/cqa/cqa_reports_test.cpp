// The three reports' shapes, and file names as SARIF URI references.
#include "tools/cqa/cqa_reports.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Severity is left at its default, which the text report prints as `warning`; tests needing
// another level set it on their copy. The fingerprint has 64 characters, the length of a SHA-256
// digest in hex.
CqaFinding sample() {
  CqaFinding f;
  f.ruleId = "CQA-CTRL-001";
  f.slug = "unreachable-code";
  f.msg = "unreachable statement after 'return' in the same block";
  f.line = 12;
  f.col = 5;
  f.srcFile = "src/a.drk";
  f.fingerprint = std::string(64, 'a');
  return f;
}

TEST(CqaReports, TextLine) {
  CqaFinding f = sample();
  EXPECT_EQ(renderCqaText({f}),
            "src/a.drk:12:5: warning [CQA-CTRL-001] (unreachable-code): unreachable statement "
            "after 'return' in the same block\n");
  f.srcFile.clear();
  // An empty file name is shown as `<stdin>`; with the colon that makes the 8 characters compared.
  EXPECT_EQ(renderCqaText({f}).substr(0, 8), "<stdin>:");
  EXPECT_EQ(renderCqaText({}), "");
}

TEST(CqaReports, JsonCountsSeverities) {
  CqaFinding a = sample(), b = sample();
  b.severity = CqaSeverity::fatal;
  const std::string j = renderCqaJson({a, b});
  // Only `b` was raised to fatal, so each of the two levels counts one. A level without findings
  // is still written, as 0.
  EXPECT_NE(j.find("\"total\": 2,\n    \"fatal\": 1,\n    \"warning\": 1,\n    \"advisory\": 0"),
            std::string::npos);
  EXPECT_NE(j.find("\"metricThreshold\": 0,\n      \"fingerprint\""), std::string::npos);
}

TEST(CqaReports, SarifLevelsAndUri) {
  CqaFinding f = sample();
  f.severity = CqaSeverity::advisory;
  f.srcFile = "my dir/u.awk";
  const std::string s = renderCqaSarif({f});
  // SARIF has its own level names, and advisory is mapped to `note`.
  EXPECT_NE(s.find("\"level\": \"note\""), std::string::npos);
  EXPECT_NE(s.find("\"uri\": \"my%20dir/u.awk\""), std::string::npos);
  EXPECT_NE(s.find("\"cqaAstSha256\": \"aaaa"), std::string::npos);
}

TEST(CqaReports, UriEncoding) {
  // Bytes are encoded one by one, so the two-byte é gives `%C3%A9`, and a literal `%` becomes
  // `%25`. A colon is encoded only in the first path segment, where it could be read as the end of
  // a URI scheme; after a slash it stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/a.drk", "src/a.drk"},
      {"<stdin>", "%3Cstdin%3E"},
      {"my dir/u.awk", "my%20dir/u.awk"},
      {"100%/#1.awk", "100%25/%231.awk"},
      {"caf\xc3\xa9.awk", "caf%C3%A9.awk"},
      {"a:b/c:d.awk", "a%3Ab/c:d.awk"},
      {"/abs/x-y_z~.awk", "/abs/x-y_z~.awk"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sarifUri(in), out) << in;
}

}  // namespace
}  // namespace ombrix
