// Comment rules read the raw lines and comment tokens, not the tree: a
// function that must be documented needs a header block (CQA-DOC-001a) of
// bounded length (CQA-DOC-001b); interior comment blocks stay short
// (CQA-DOC-002) and hold no dead code or untagged TODO/FIXME (CQA-DOC-003).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"
#include "tools/cqa/cqa_findings.hpp"

namespace ombrix {

struct HeaderBlock {
  std::int64_t count = 0;
  std::int64_t top = 0;
  std::int64_t above = 0;
};

HeaderBlock headerCommentBlock(const CqaFileContext& ctx, std::int64_t line);
bool isDirectiveComment(std::string_view text);
// The first untagged "TODO", else "FIXME", in a comment text.
std::optional<std::string> findUntaggedMarker(std::string_view text);

void checkFunctionHeadDoc(CqaFileContext& ctx, const Node* fn, std::int64_t cc, std::int64_t stmts);
void checkInteriorComments(CqaFileContext& ctx, const std::string& description, std::int64_t first,
                           std::int64_t last);

}  // namespace ombrix
