// The analysis record in program images: the stored fields of an
// AnalysisResult, with its variable and function entries, as one CBOR map.
// Besides the original keys it keeps the facts the interpreter reads at
// start-up, since a hit runs with this record and no analysis.
#pragma once

#include "frontend/registry/analysis_record.hpp"
#include "tools/image/cbor.hpp"

namespace ombrix {

CborRef serializeAnalysis(const AnalysisResult& analysis);
// Nil or a non-map give the empty record.
void deserializeAnalysis(const CborValue* value, AnalysisResult& out);

CborRef serializeVarInfo(const VarInfo& info);
VarInfo deserializeVarInfo(const CborValue* value);
CborRef serializeFuncInfo(const FuncInfo& info);
FuncInfo deserializeFuncInfo(const CborValue* value);
// The members sorted by unsigned bytes, a prefix first.
CborRef serializeNameSet(const NameSet& set);

}  // namespace ombrix
