// The one table of the C ABI's declarations. It renders the installed
// header ombrix_rt.h and, run by run, the declaration block that the C
// emitter writes into every unit, so the two never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix {

// The runs of the block, in the order a unit holds them; atAdditions come
// after the last run.
enum AbiTemplate : uint8_t {
  atCore,
  atScalars,
  atArrays,
  atServices,
  atOs,
  atStructs,
  atCollections,
  atPaths,
  atText,
  atLength,
  atTasks,
  atAdditions,
};

// When a row is written: always, or only for programs with that feature.
// acEmitOnly rows (forward declarations of functions the unit defines
// itself, the macro that calls them) never reach the installed header.
enum AbiCond : uint8_t {
  acAlways,
  acStructFinals,
  acSignalRules,
  acThreadHatch,
  acSignalRulesEmitOnly,
  acThreadHatchEmitOnly,
};

enum AbiRowKind : uint8_t {
  arkDecl,  // "extern " text ";"
  arkLine,  // the text as it stands
};

struct AbiRow {
  AbiTemplate tpl;
  AbiCond cond;
  AbiRowKind kind;
  const char* text;  // a declaration without "extern " and ";", or a line
};

// Every row, runs in block order.
std::span<const AbiRow> abiRows();

struct AbiBlockInputs {
  bool hasStructFinals = false;
  bool hasSignalRules = false;
  bool hasThreadHatch = false;
};

// One run's lines, each ending with a newline.
std::string renderAbiTemplate(AbiTemplate t, const AbiBlockInputs& in);
// The whole header as committed and installed.
std::string renderAbiHeader();
// The function name of a declaration row.
std::string_view abiRowName(const AbiRow& r);

}  // namespace ombrix
