// Syntax trees in program images: one CBOR map per node (a common header and
// the fields of its kind, from the field tables), node sequences, type
// expressions and the small shared records. A node the tree reaches more
// than once is written once and referred to after, so the tree read back
// shares what the front end shared.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "tools/image/cbor.hpp"

namespace ombrix {

// A narrowed capability grant holds a registration id of this process in
// its high half: the writer gathers the ids the tree holds (sorted, once
// each), and the reader turns each stored id into the one its narrowing was
// registered under again (an id missing from the map fails).
using NarrowingIdMap = std::map<uint32_t, uint32_t>;

// A whole tree, its children on a work stack; nil gives null.
CborRef serializeNode(const Node* node, std::vector<uint32_t>* narrowingIds = nullptr);
// Nil or null give nil; anything else but a node map fails. Without a map,
// capability sets are read back as written.
NodeRef deserializeNode(const CborValue* value, const NarrowingIdMap* narrowingIds = nullptr);

CborRef serializeNodeSeq(const NodeList& nodes);
NodeList deserializeNodeSeq(const CborValue* value);

CborRef serializePType(const TypeExpr* t);
TypeExprRef deserializePType(const CborValue* value);
CborRef serializePTypeSeq(const TypeList& types);
TypeList deserializePTypeSeq(const CborValue* value);

CborRef serializeTypeParams(const std::vector<TypeParam>& params);
std::vector<TypeParam> deserializeTypeParams(const CborValue* value);
CborRef serializeCompileWarnings(const std::vector<CompileWarning>& warnings);
std::vector<CompileWarning> deserializeCompileWarnings(const CborValue* value);
CborRef serializeProgramDiagnostics(const std::vector<ProgramDiagnostic>& diagnostics);
std::vector<ProgramDiagnostic> deserializeProgramDiagnostics(const CborValue* value);
CborRef serializeExternTypeSpec(const ExternTypeSpec& spec);
ExternTypeSpec deserializeExternTypeSpec(const CborValue* value);
CborRef serializeExternTypeSpecs(const std::vector<ExternTypeSpec>& specs);
std::vector<ExternTypeSpec> deserializeExternTypeSpecs(const CborValue* value);
CborRef serializeIntTable(const std::map<std::string, int64_t>& table);
std::map<std::string, int64_t> deserializeIntTable(const CborValue* value);

// The ordinal of a parameter-mode element (negative or unknown: pmDefault).
ParamMode paramModeOfItem(const CborValue* item);

}  // namespace ombrix
