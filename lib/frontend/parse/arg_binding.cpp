// Named-argument binding and the type-annotation routines shared by every
// stage that calls user functions or reads annotations. They keep no state
// and change none of their inputs.
#include "frontend/parse/arg_binding.hpp"

#include <utility>

namespace ombrix {

// Matches call arguments to parameters and answers questions about type annotations: their text,
// their instantiation and the names of modes and coercion helpers. bindNamedArgs yields argument
// indexes per parameter, and paramOfEachArg inverts that result, falling back to positions when
// the names do not bind. Positional arguments are counted apart from named ones, so with
// parameters a, b the call f(b=1, 2) gives slots {1, 0}. Positional arguments beyond the last
// parameter are dropped without an error, so callers must check the count themselves.
ArgBinding bindNamedArgs(const StrList& argNames, std::size_t argCount, const StrList& params) {
  ArgBinding b;
  b.slots.assign(params.size(), -1);
  const std::size_t nParams = params.size();
  if (argNames.empty()) {
    for (std::size_t i = 0; i < argCount && i < nParams; ++i)
      b.slots[i] = static_cast<std::int64_t>(i);
    return b;
  }
  std::size_t positional = 0;
  for (std::size_t k = 0; k < argCount; ++k) {
    const bool named = k < argNames.size() && !argNames[k].empty();
    if (!named) {
      if (positional < nParams) b.slots[positional] = static_cast<std::int64_t>(k);
      ++positional;
      continue;
    }
    const std::string& name = argNames[k];
    std::size_t i = 0;
    while (i < nParams && params[i] != name) ++i;
    if (i == nParams) {
      b.error = "call has no parameter named '" + name + "'";
      return b;
    }
    // Catches a name given twice as well as a name whose parameter an earlier positional argument
    // took, as in f(1, a=2).
    if (b.slots[i] != -1) {
      b.error = "parameter '" + name + "' is bound more than once";
      return b;
    }
    b.slots[i] = static_cast<std::int64_t>(k);
  }
  return b;
}

std::vector<std::int64_t> paramOfEachArg(const StrList& argNames, std::size_t argCount,
                                         const StrList& params) {
  std::vector<std::int64_t> out(argCount, -1);
  ArgBinding b;
  if (!argNames.empty()) b = bindNamedArgs(argNames, argCount, params);
  if (argNames.empty() || !b.error.empty()) {
    for (std::size_t i = 0; i < argCount && i < params.size(); ++i)
      out[i] = static_cast<std::int64_t>(i);
    return out;
  }
  // Turns the slots around: with parameters a, b, c the call f(1, c=2) has slots {0, -1, 1} and
  // gives {0, 2}. Unbound parameters are skipped.
  for (std::size_t p = 0; p < b.slots.size(); ++p)
    if (b.slots[p] >= 0 && static_cast<std::size_t>(b.slots[p]) < argCount)
      out[static_cast<std::size_t>(b.slots[p])] = static_cast<std::int64_t>(p);
  return out;
}

// Swapping with empty temporaries gives the storage back at once, which clear() need not do.
void destroyArgBinding(ArgBinding& binding) {
  std::vector<std::int64_t>().swap(binding.slots);
  std::string().swap(binding.error);
}

namespace {

// A missing argument inside the brackets is also written as dyn, so a list with a null parameter
// reads `list[dyn]`.
void appendTypeText(std::string& out, const TypeExpr* t) {
  if (!t) {
    out += "dyn";
    return;
  }
  out += t->name;
  if (t->params.empty()) return;
  out += '[';
  for (std::size_t i = 0; i < t->params.size(); ++i) {
    if (i) out += ", ";
    appendTypeText(out, t->params[i].get());
  }
  out += ']';
}

}  // namespace

std::string typeExprText(const TypeExpr* type) {
  std::string out;
  appendTypeText(out, type);
  return out;
}

// With T bound to int, `list[T]` becomes `list[int]`. The bound type is returned without being
// substituted again, so binding T to `list[T]` cannot recurse forever. A name that has arguments
// of its own is kept and only its arguments are replaced.
TypeExprRef substituteTypeParams(const TypeExpr* type, const TypeBindings& bindings) {
  if (!type) return nullptr;
  if (type->params.empty()) {
    auto it = bindings.find(type->name);
    if (it != bindings.end()) return it->second;
  }
  TypeList params;
  params.reserve(type->params.size());
  for (const TypeExprRef& a : type->params)
    params.push_back(substituteTypeParams(a.get(), bindings));
  return newTypeExpr(type->name, std::move(params), type->line, type->col);
}

bool isIntOrBoolType(const TypeExpr* type) {
  if (!type || !type->params.empty()) return false;
  // Inline texts: constant data with no pointers to relocate.
  static constexpr char kNames[][5] = {"i8",  "u8",  "byte", "i16", "u16",
                                       "i32", "u32", "i64",  "int", "bool"};
  for (std::string_view n : kNames)
    if (type->name == n) return true;
  return false;
}

std::string_view typeModeName(TypeMode mode) {
  switch (mode) {
    case TypeMode::coerce:
      return "coerce";
    case TypeMode::warn:
      return "warn";
    case TypeMode::fail:
      return "fail";
    case TypeMode::strict:
      return "strict";
  }
  return {};
}

std::string_view coerceHelperName(std::string_view typeName) {
  struct Row {  // inline texts: constant data with no pointers to relocate
    char type[5];
    // Fits the 15 characters of `ombrixCoerceI64` and the terminator exactly. The view returned
    // below points into this static table and stays valid for the whole run.
    char helper[16];
  };
  static constexpr Row kRows[] = {
      {"int", "ombrixCoerceI64"}, {"i64", "ombrixCoerceI64"}, {"i32", "ombrixCoerceI32"},
      {"i16", "ombrixCoerceI16"}, {"i8", "ombrixCoerceI8"},   {"uint", "ombrixCoerceU64"},
      {"u64", "ombrixCoerceU64"}, {"u32", "ombrixCoerceU32"}, {"u16", "ombrixCoerceU16"},
      {"byte", "ombrixCoerceU8"}, {"u8", "ombrixCoerceU8"},   {"f32", "ombrixCoerceF32"},
  };
  for (const Row& r : kRows)
    if (typeName == r.type) return r.helper;
  return {};
}

}  // namespace ombrix
