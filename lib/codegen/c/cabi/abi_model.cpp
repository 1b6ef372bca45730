// Builds the C-ABI model from a program's exported functions: qualified
// names, C symbols, the C type and ownership of each value, and the first
// export the C ABI cannot describe, refused with its reason.
#include "codegen/c/cabi/abi_model.hpp"

#include "codegen/c/calls/c_builtins.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

namespace {

// Turns the exported functions among a program's top-level items into C signatures, or throws
// TrellisError at the first one that has none. A definition's path, split into namespace segments
// and bare name, gives both the dotted name used in messages and the underscored C symbol.
// buildAbiModel settles each type with abiTypeProblem before it asks for the C type and ownership,
// since those two helpers assume a mappable type. collectAbiExports walks a program with the same
// filter and order but checks no types.
struct ScalarRow {
  const char* type;
  const char* cType;
};
// bool travels as a C int. str is left out because its C type depends on direction, which abiCType
// decides.
constexpr ScalarRow kScalarCTypes[] = {
    {"int", "int64_t"},  {"i8", "int8_t"},    {"i16", "int16_t"},  {"i32", "int32_t"},
    {"i64", "int64_t"},  {"f32", "float"},    {"float", "double"}, {"u8", "uint8_t"},
    {"u16", "uint16_t"}, {"u32", "uint32_t"}, {"u64", "uint64_t"}, {"uint", "uint64_t"},
    {"f64", "double"},   {"bool", "int"},
};

// The null for an unlisted name is what lets abiTypeProblem tell a mappable scalar from the rest.
const char* scalarCType(std::string_view name) {
  for (const ScalarRow& r : kScalarCTypes)
    if (name == r.type) return r.cType;
  return nullptr;
}

// Besides keywords, the list holds library functions the shim's bodies call, such as strlen and
// malloc: a parameter spelled that way would hide the function inside the generated body.
constexpr const char* kReserved[] = {
    "auto",     "break",  "case",   "char",     "const",    "continue", "default",  "do",
    "double",   "else",   "enum",   "extern",   "float",    "for",      "goto",     "if",
    "inline",   "int",    "long",   "register", "restrict", "return",   "short",    "signed",
    "sizeof",   "static", "struct", "switch",   "typedef",  "union",    "unsigned", "void",
    "volatile", "while",  "bool",   "true",     "false",    "NULL",     "errno",    "stdin",
    "stdout",   "stderr", "free",   "malloc",   "memcpy",   "strlen",
};

std::string joined(const StrList& segs, const std::string& sep, const std::string& name) {
  std::string s;
  for (const std::string& g : segs) s += g + sep;
  return s + name;
}

// The namespace segments and bare name of a definition: a parsed program
// has its namespaced names flattened already, and the dotted spelling is
// recovered from the flat one.
std::pair<StrList, std::string> sourcePath(const Node* fn) {
  // A node that still carries its own segments is taken as it is; only otherwise is the flat name
  // converted.
  if (!fn->fnNsRename().empty()) return {fn->fnNsRename(), fn->fnName()};
  std::string dotted = writtenNsName(fn->fnName());
  StrList segs;
  size_t from = 0;
  // For a.b.f the loop pushes a, then b, and leaves from at 4, so the last substr yields f.
  for (size_t at = dotted.find('.'); at != std::string::npos; at = dotted.find('.', from)) {
    segs.push_back(dotted.substr(from, at - from));
    from = at + 1;
  }
  if (segs.empty()) return {segs, fn->fnName()};
  return {segs, dotted.substr(from)};
}

std::string qualName(const Node* fn) {
  auto [segs, name] = sourcePath(fn);
  return joined(segs, ".", name);
}

// Distinct paths can share a stem: a.b_c and a_b.c both give a_b_c, which is why buildAbiModel
// records the symbols already claimed.
std::string symbolStem(const Node* fn) {
  auto [segs, name] = sourcePath(fn);
  return joined(segs, "_", name);
}

}  // namespace

std::string sanitizeCIdent(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) c = '_';
  }
  return out;
}

std::string safeParamName(std::string_view s) {
  std::string n = sanitizeCIdent(s);
  bool reserved = false;
  for (const char* r : kReserved) reserved = reserved || n == r;
  // int gives p_int, 2x gives p_2x and an empty name gives p_. A leading underscore is kept out
  // because the shim's own locals are spelled _r, _v, _s and _a0.
  if (n.empty() || (n[0] >= '0' && n[0] <= '9') || n[0] == '_' || reserved) return "p_" + n;
  return n;
}

// A missing annotation counts as dyn. Parameters are tested before the name, so even a mappable
// name is refused when it carries any.
std::string abiTypeProblem(const TypeExpr* t) {
  if (!t) return "dyn";
  if (!t->params.empty()) return typeExprText(t);
  if (t->name == "str" || scalarCType(t->name)) return "";
  return t->name;
}

// Call only after abiTypeProblem returned an empty string: t is dereferenced, and a null from
// scalarCType cannot become a std::string.
std::string abiCType(const TypeExpr* t, bool result) {
  if (t->name == "str") return result ? "char*" : "const char*";
  return scalarCType(t->name);
}

// A str argument stays the caller's, while a str result is a malloc copy made by the shim, which
// the caller must free.
std::string abiOwnership(const TypeExpr* t, bool result) {
  if (t->name == "str") return result ? "owned" : "borrow";
  return "copy";
}

AbiModel buildAbiModel(const Node* program, const std::string& lib, const std::string& prefix) {
  AbiModel m;
  m.lib = lib;
  m.prefix = prefix;
  // A null or non-program node gives a model without functions, not an error.
  if (!program || program->kind() != nkProgram) return m;
  OrderedTable<std::string> claimed;  // C symbol -> qualified name
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkFunctionDef || !it->exported()) continue;
    const std::string qual = qualName(it.get());
    const std::string pre = "export '" + qual + "': ";
    const StrList& names = it->fnParams();
    const TypeList& types = it->fnParamTypes();
    // A reference parameter writes back into the caller's variable, which
    // a C caller does not have.
    for (size_t i = 0; i < names.size() && i < it->fnParamModes().size(); ++i) {
      ParamMode mode = it->fnParamModes()[i];
      if (mode == pmInout || mode == pmAlias)
        throw TrellisError(pre + "parameter '" + names[i] +
                           "' is an array or reference parameter, which has no C mapping");
    }
    // Types beyond the last name are checked too and shown by position, so a nameless third one
    // appears as #2.
    for (size_t i = 0; i < types.size(); ++i) {
      std::string problem = abiTypeProblem(types[i].get());
      if (problem.empty()) continue;
      std::string pname = i < names.size() ? names[i] : "#" + std::to_string(i);
      throw TrellisError(pre + "parameter '" + pname + "' has no C mapping (" + problem + ")");
    }
    if (types.size() < names.size())
      throw TrellisError(pre + "parameter '" + names[types.size()] + "' has no C mapping (dyn)");
    const TypeExpr* ret = it->fnRetType().get();
    // A missing return type is refused here as dyn, so ret can be dereferenced below.
    if (std::string problem = abiTypeProblem(ret); !problem.empty())
      throw TrellisError(pre + "return type has no C mapping (" + problem + ")");
    AbiFunc f;
    f.name = qual;
    // The prefix is sanitized together with the stem: my- and a_f give my_a_f.
    f.cName = sanitizeCIdent(prefix + symbolStem(it.get()));
    for (size_t i = 0; i < types.size(); ++i) {
      AbiParam p;
      p.name = i < names.size() ? names[i] : "arg" + std::to_string(i);
      p.type = types[i]->name;
      p.cType = abiCType(types[i].get(), false);
      p.ownership = abiOwnership(types[i].get(), false);
      f.params.push_back(std::move(p));
    }
    f.retType = ret->name;
    f.retCType = abiCType(ret, true);
    f.retOwnership = abiOwnership(ret, true);
    f.fallible = ret->name == "str";
    // Tested after sanitizing, so names that differ only in replaced characters collide, as does a
    // second export of the same qualified name.
    if (const std::string* other = claimed.find(f.cName))
      throw TrellisError(pre + "C symbol '" + f.cName + "' collides with export '" + *other + "'");
    claimed.put(f.cName, qual);
    m.funcs.push_back(std::move(f));
  }
  return m;
}

std::vector<AbiExport> collectAbiExports(const Node* program) {
  std::vector<AbiExport> out;
  if (!program || program->kind() != nkProgram) return out;
  for (const NodeRef& it : program->items()) {
    // Must stay the same test as in buildAbiModel, or the two counts stop agreeing.
    if (!it || it->kind() != nkFunctionDef || !it->exported()) continue;
    AbiExport e;
    e.node = it;
    e.qualName = qualName(it.get());
    e.cSymbol = sanitizeCIdent(symbolStem(it.get()));
    // The name the unit gives the function it emits for this definition
    // (a namespaced function is registered under its qualified name).
    e.callee = userFuncCName(it->fnName(), it->srcFile, it->exported());
    e.arity = static_cast<int>(it->fnParams().size());
    out.push_back(std::move(e));
  }
  return out;
}

void checkExportCount(size_t resolved, const AbiModel& model) {
  // Only sizes are compared; which export belongs to which function rests on both walks keeping
  // program order.
  if (resolved == model.funcs.size()) return;
  throw TrellisError("internal export mismatch (" + std::to_string(resolved) + " resolved vs " +
                     std::to_string(model.funcs.size()) + " typed)");
}

}  // namespace ombrix
