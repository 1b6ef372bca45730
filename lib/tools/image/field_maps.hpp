// The node field maps of program images: for every payload layout of the
// syntax tree, the table of its stored fields (key, form, when written,
// member). The node codec walks these tables in both directions, so the
// writer and the reader of a field cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/tree/node.hpp"

namespace ombrix {

enum FieldForm : uint8_t {
  ffText,         // std::string
  ffInt,          // int64_t
  ffSlot,         // CacheCell<int64_t>
  ffCaps,         // uint32_t capability mask (low 32 bits read back)
  ffBits,         // uint64_t bit set, as an unsigned integer
  ffBool,         // bool, written only as true
  ffEnum,         // a one-byte enumeration, 0 .. hi
  ffNode,         // NodeRef, nil as null
  ffNodeSeq,      // NodeList
  ffNodeSeqSeq,   // std::vector<NodeList>
  ffStrSeq,       // StrList
  ffBoolSeq,      // BoolList
  ffType,         // TypeExprRef, never written when nil
  ffTypeSeq,      // TypeList
  ffWarnings,     // std::vector<CompileWarning>
  ffDiagnostics,  // std::vector<ProgramDiagnostic>
  ffExternSpec,   // ExternTypeSpec
  ffExternSpecs,  // std::vector<ExternTypeSpec>
  ffIntTable,     // std::map<std::string, int64_t>
  ffParamModes,   // std::vector<ParamMode>
  ffModeTable,    // std::map<std::string, ParamMode>
  ffNumber,       // double: an integer item when whole and written without . e E
  ffGuards,       // std::vector<SelectGuard>
  ffLibraries,    // std::vector<LibraryDecl>
  ffArity,        // int64_t; absent reads as the number of fnParams
};

enum FieldWhen : uint8_t {
  fwAlways,
  fwSet,         // not empty, not 0, not nil, true, not the first enumerator
  fwArenaOwned,  // blkArenaOwned: whenever blkArena is set
};

struct FieldRow {
  const char* key;
  const char* member;
  FieldForm form;
  FieldWhen when;
  uint8_t hi;  // enumerations: the last ordinal
  void* (*at)(void* payload);
};

struct LayoutRows {
  const FieldRow* rows;
  size_t count;
};

// The stored fields of a layout, in the order the writer puts them and the
// reader reads them; empty for layouts without fields.
LayoutRows fieldRowsOf(NodeLayout layout);

// Payload fields that images leave out, each with why: interpreter caches
// start at their defaults in a node read back, and the rest are rebuilt or
// never read after the analyses.
struct UnmappedField {
  const char* member;
  bool cacheOnly;
  const char* reason;
};
extern const UnmappedField kUnmappedFields[];
extern const size_t kUnmappedFieldCount;

// The kind group of a node kind (1 to 4), as the image format groups them.
int kindGroupOf(NodeKind kind);

}  // namespace ombrix
