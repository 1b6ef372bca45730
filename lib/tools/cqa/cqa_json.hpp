// The code-quality command's JSON: objects keep their members in insertion
// order, and text is written pretty-printed with two-space indentation.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ombrix {

using CqaJson = nlohmann::ordered_json;

// Pretty-printed with a final newline; bytes that are not UTF-8 (a Latin-1
// comment in a message) become U+FFFD instead of failing the report.
inline std::string dumpCqaJson(const CqaJson& j) {
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace ombrix
