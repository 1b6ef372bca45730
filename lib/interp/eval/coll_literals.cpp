// Collection literals and field access of the tree walker. Elements (and a
// dict's keys and values, interleaved) are evaluated once each, left to
// right, into stack-held values before the collection is built.
#include "interp/eval/coll_literals.hpp"

#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/stack_values.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

namespace {

constexpr uint8_t kTypeNameKind = 7;

// Evaluated literal parts; short literals stay on the stack.
using ValueBuf = StackValues<8>;

}  // namespace

AwkValue stringListValue(const std::vector<std::string>& names) {
  std::vector<AwkValue> vals;
  vals.reserve(names.size());
  for (const std::string& n : names) vals.push_back(newAwkValue(std::string_view(n)));
  return newAwkValue(newListCollection(vals.data(), vals.size()).get());
}

void evalCollectionLit(Interp& in, Node* lit, AwkValue& out) {
  CollectionKind kind = lit->collKind();
  Ref<DorrikinCollection> c;
  if (kind == ckDict) {
    const NodeList& keys = lit->collKeys();
    const NodeList& vals = lit->collValues();
    size_t n = keys.size() < vals.size() ? keys.size() : vals.size();
    ValueBuf k(n), v(n);
    for (size_t i = 0; i < n; ++i) {
      evalCoerceElement(in, keys[i].get(), k[i]);
      evalCoerceElement(in, vals[i].get(), v[i]);
    }
    c = newDictCollection(k.data(), n, v.data(), n);
  } else {
    const NodeList& els = lit->collElements();
    ValueBuf v(els.size());
    for (size_t i = 0; i < els.size(); ++i) evalCoerceElement(in, els[i].get(), v[i]);
    switch (kind) {
      case ckSet:
        c = newSetCollection(v.data(), v.size());
        break;
      case ckQueue:
        c = newQueueCollection(v.data(), v.size());
        break;
      case ckDeque:
        c = newDequeCollection(v.data(), v.size());
        break;
      default:
        c = newListCollection(v.data(), v.size());
        break;
    }
  }
  out = newAwkValue(c.get());
}

bool typeReflect(const Interp& in, std::string_view typeName, std::string_view field,
                 AwkValue& out) {
  const StrList* fields = in.structDefs.find(typeName);
  const StrList* members = in.enumDefs.find(typeName);
  if (!fields && !members) return false;
  if (field == "name") {
    out = newAwkValue(typeName);
    return true;
  }
  const StrList* names = field == "fields" ? fields : field == "variants" ? members : nullptr;
  if (!names) return false;
  out = stringListValue(*names);
  return true;
}

void evalFieldAccess(Interp& in, Node* access, AwkValue& out) {
  Node* target = access->faTarget().get();
  const std::string& field = access->faField();
  if (in.comptimeMode && target && target->kind() == nkVar &&
      typeReflect(in, target->varName(), field, out))
    return;
  AwkValue v;
  evalExpr(in, target, v);
  if (in.comptimeMode && v.extKind == kTypeNameKind && typeReflect(in, v.strVal.view(), field, out))
    return;
  // A missing or unset field, or a target that is no struct, reads as the
  // uninitialised value (the struct module answers "0" for them).
  const DorrikinStruct* st = structOfValue(v);
  int64_t p = st ? fieldOrdinal(st, field) : -1;
  if (p >= 0 && size_t(p) < st->fieldPresent.size() && st->fieldPresent[size_t(p)])
    out = getStructField(st, field);
  else
    out = newAwkValueUninit();
}

}  // namespace ombrix
