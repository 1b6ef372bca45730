// Stores into the record as compiled code makes them: $0 installed like a
// read record, $i and NF through RecordFields, $0 rebuilt with the OFS and
// CONVFMT of the store. The field entries and sub/gsub on a field share it.
#pragma once

#include <cstdint>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/value/record_type.hpp"

namespace ombrix {

// $0 = v, with text its CONVFMT text: split anew by FS when a field is
// read; NR and FNR unchanged. Reads of $0 see v's type until the next
// record, getline into $0 or rebuild (a field's value is its text again).
void abiAssignRecord(AbiState& s, Str text, const AwkValue& v);
// The same with the type and number already known (a string or number store).
void abiAssignRecord(AbiState& s, Str text, RecordType type, double num);
// $i = v for i >= 1 (NF raised to i when below); the interpreter's field
// error for i below 1 or above 10,000,000, with nothing changed.
void abiStoreField(AbiState& s, int64_t i, AwkValue v);
// NF = n; the field error for n below 0 or above 10,000,000.
void abiStoreNF(AbiState& s, int64_t n);

}  // namespace ombrix
