// The three reports of the code-quality command: text lines, a JSON object
// and a SARIF 2.1.0 log. Each is returned whole; the caller writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/cqa/cqa_config.hpp"

namespace ombrix {

std::string renderCqaText(const std::vector<CqaFinding>& findings);
std::string renderCqaJson(const std::vector<CqaFinding>& findings);
std::string renderCqaSarif(const std::vector<CqaFinding>& findings);
// A file name as a relative URI reference: bytes a URI cannot hold (blanks,
// "<", ">", "%", "#", non-ASCII ...) percent-encoded; others kept.
std::string sarifUri(std::string_view path);

}  // namespace ombrix
