// The impl checks run twice per preparation: early with strict off, before
// directives are expanded, and again by the trait pass with the mode's
// strictness. Messages carry no position.
#include "frontend/checks/impl_check.hpp"
#include "runtime/text/packed_names.hpp"

#include <algorithm>
#include <set>

namespace ombrix {

namespace {

constexpr std::string_view kValueTypeNameList[] = {
    "i8",   "i16",  "i32", "i64", "int",   "u8",  "u16",  "u32",   "u64",
    "uint", "byte", "f32", "f64", "float", "str", "bool", "bytes", "string"};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kValueTypeNames = packNames<kValueTypeNameList>();

}  // namespace

bool isValueTypeName(std::string_view name) { return kValueTypeNames.contains(name); }

ImplCheckResult checkImpls(Node* program, bool strict) {
  ImplCheckResult r;
  NameListTable structDefs, enumDefs;
  std::string e =
      registerDecls(program, r.traitReg, r.implReg, r.inherentReg, structDefs, enumDefs);
  auto fail = [&r](std::string msg) {
    r.ok = false;
    r.error = std::move(msg);
    return std::move(r);
  };
  if (!e.empty()) return fail(std::move(e));
  std::set<std::string> variants;
  for (auto& [name, members] : enumDefs) variants.insert(members.begin(), members.end());
  if (strict) {
    for (auto& [key, info] : r.implReg) {
      const std::string& x = key.second;
      if (structDefs.contains(x) || enumDefs.contains(x) || variants.count(x) || isValueTypeName(x))
        continue;
      return fail("impl of trait '" + key.first + "' for unknown type '" + x +
                  "' (not a struct, enum, enum variant, or value type)");
    }
  }
  for (auto& [key, impl] : r.implReg) {
    const std::string& t = key.first;
    const std::string& x = key.second;
    const TraitInfo* trait = r.traitReg.find(t);
    if (!trait) return fail("impl for undeclared trait '" + t + "'");
    for (auto& [name, sig] : trait->methods)
      if (!sig.hasDefault && !impl.methods.contains(name))
        return fail("impl '" + t + "' for '" + x + "' missing required method '" + name + "'");
    for (auto& [name, node] : impl.methods)
      if (!trait->methods.contains(name))
        return fail("method '" + name + "' in impl '" + t + "' for '" + x +
                    "' is not defined in trait '" + t + "'");
    if (const StrList* fields = structDefs.find(x))
      for (auto& [name, sig] : trait->methods)
        if (std::find(fields->begin(), fields->end(), name) != fields->end())
          return fail("trait method '" + name + "' collides with field '" + name + "' on struct '" +
                      x + "'");
  }
  OrderedMap<std::string, OrderedMap<std::string, StrList>> typeMethods;
  for (auto& [key, impl] : r.implReg) {
    const TraitInfo* trait = r.traitReg.find(key.first);
    if (!trait) continue;
    for (auto& [name, sig] : trait->methods) {
      StrList& traits = typeMethods[key.second][name];
      if (std::find(traits.begin(), traits.end(), key.first) == traits.end())
        traits.push_back(key.first);
    }
  }
  for (auto& [type, methods] : typeMethods)
    for (auto& [method, traits] : methods) {
      if (traits.size() < 2) continue;
      StrList sorted = traits;
      std::sort(sorted.begin(), sorted.end());
      std::string joined;
      for (size_t i = 0; i < sorted.size(); ++i) joined += (i ? " and " : "") + sorted[i];
      return fail("ambiguous trait method '" + method + "' for type '" + type + "' - from traits " +
                  joined);
    }
  return r;
}

}  // namespace ombrix
