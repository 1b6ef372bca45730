// Runs of statements that read constant fields as numbers: the fields are
// read by one runtime call before the run, and the run's reads take them
// from a C array. Only runs that cannot change the record qualify: stores
// to plain variables of arithmetic over literals, variables and constant
// fields.
#pragma once

#include <cstddef>
#include <string>

#include "codegen/c/lower_ctx.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The end of the qualifying run that starts at list[i] (i when none does):
// at least two constant field reads, none of them able to see a change.
size_t fieldBatchRunEnd(const NodeList& list, size_t i, const AnalysisResult& analysis);
// Opens a batch over the fields the run [i, end) reads; its reads then
// come from the batch until closeFieldBatch.
void openFieldBatch(const NodeList& list, size_t i, size_t end, LowerCtx& cx);
// The lines of the run, emitted while the batch was open, go to out behind
// the one call that reads the fields the run used.
void closeFieldBatch(CLines& run, const LowerCtx& out);
// The C text of a numeric read of the constant field `field` inside an open
// batch; empty when no batch is open or the run does not hold that field.
std::string batchedFieldNum(const Node* field);

}  // namespace ombrix
