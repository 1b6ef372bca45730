// The C-ABI model of a program: its exported functions with their C
// symbols, C types and ownership, read by the JSON description, the C
// header and the typed shim of --emit-lib.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

// An exported function the C ABI cannot describe.
class TrellisError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AbiParam {
  std::string name;
  std::string type;
  std::string cType;
  std::string ownership;
};

struct AbiFunc {
  std::string name;   // qualified: namespace segments and name joined by "."
  std::string cName;  // prefix + segments + name, C-safe
  bool fallible = false;
  std::vector<AbiParam> params;
  std::string retType;
  std::string retCType;
  std::string retOwnership;
};

struct AbiModel {
  std::string lib;
  std::string prefix;
  std::vector<AbiFunc> funcs;
};

struct AbiExport {
  NodeRef node;
  std::string qualName;
  std::string cSymbol;  // segments + name, C-safe, without prefix
  std::string callee;   // the C function the unit defines for it
  int arity = 0;
};

AbiModel buildAbiModel(const Node* program, const std::string& lib, const std::string& prefix);
std::vector<AbiExport> collectAbiExports(const Node* program);
// The exports found in the prepared program must be the model's functions:
// a library whose shim called the wrong function would be worse than none.
void checkExportCount(size_t resolved, const AbiModel& model);
// Every byte other than an ASCII letter, digit or "_" becomes "_".
std::string sanitizeCIdent(std::string_view s);
// A C parameter name that is no keyword or library name and does not
// begin with "_" or a digit.
std::string safeParamName(std::string_view s);
// "" when the type has a C mapping, else the text the refusal shows.
std::string abiTypeProblem(const TypeExpr* t);
std::string abiCType(const TypeExpr* t, bool result);
std::string abiOwnership(const TypeExpr* t, bool result);

// The .abi.json description and the .h header.
std::string abiModelJson(const AbiModel& model);
std::string jsonQuote(std::string_view s);
std::string abiHeaderText(const AbiModel& model);
// The C parameter list of the header and the shim: "void" for none.
std::string abiParamList(const AbiFunc& f);

}  // namespace ombrix

namespace ombrix {

// How the unit defines one exported function: over value handles, or as a
// native C function taking doubles and (where intParams says) long longs.
struct ShimConv {
  bool native = false;
  std::vector<bool> intParams;
  bool intRet = false;
};

// The C definitions of the header's functions, appended to a reactor unit.
std::string renderTypedShim(const AbiModel& m, const std::vector<std::string>& callees,
                            const std::vector<ShimConv>& conv,
                            const std::vector<int>& calleeArities);

}  // namespace ombrix

namespace ombrix {

struct AnalysisResult;
// The calling convention the unit of this run gave an exported function.
ShimConv shimConvOf(const Node* fn, const AnalysisResult& analysis);

}  // namespace ombrix
