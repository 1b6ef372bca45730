// The context of the trait pass: the registries of traits, impls, inherent
// methods and top-level declarations that every sub-pass reads, and the two
// walks that fill them (registerDecls for declarations, with its duplicate
// checks, and collectDecls for functions, structs and enums).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

// A table walked in first-registration order, so that generated functions,
// dispatch cases and the first reported problem never depend on hashing.
template <class K, class V>
class OrderedMap {
 public:
  V* find(const K& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const K& k) const { return index_.count(k) != 0; }
  V& operator[](const K& k) {
    auto it = index_.find(k);
    if (it != index_.end()) return entries_[it->second].second;
    index_.emplace(k, entries_.size());
    entries_.emplace_back(k, V{});
    return entries_.back().second;
  }
  void set(const K& k, V v) { (*this)[k] = std::move(v); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<K, V>> entries_;
  std::map<K, size_t> index_;
};

using NamePair = std::pair<std::string, std::string>;

struct TraitMethodSig {
  std::string name;
  StrList params;
  TypeList paramTypes;
  TypeExprRef retType;
  bool hasDefault = false;
  NodeRef defaultBody;
};

struct TraitInfo {
  std::string name;
  OrderedMap<std::string, TraitMethodSig> methods;
  int64_t line = 0;
  int64_t col = 0;
};

struct ImplInfo {
  std::string traitName;
  std::string typeName;
  OrderedMap<std::string, NodeRef> methods;
  int64_t line = 0;
  int64_t col = 0;
};

using TraitRegistry = OrderedMap<std::string, TraitInfo>;
using ImplRegistry = OrderedMap<NamePair, ImplInfo>;     // (trait, type)
using InherentRegistry = OrderedMap<NamePair, NodeRef>;  // (type, method)
using NameListTable = OrderedMap<std::string, StrList>;

struct TraitCtx {
  NodeRef program;
  TypeMode mode = TypeMode::coerce;
  bool hasDynamicImpls = false;
  TraitRegistry traitReg;
  ImplRegistry implReg;
  InherentRegistry inherentReg;
  OrderedMap<std::string, bool> freeFuncs;
  OrderedMap<std::string, NodeRef> funcDefs;
  NameListTable structDefs;
  OrderedMap<std::string, NodeRef> structDefNodes;
  NameListTable enumDefs;
  OrderedMap<std::string, std::vector<std::pair<int, std::string>>> fnParamTraits;
  OrderedMap<std::string, std::vector<std::pair<int, StrList>>> fnGenericBounds;
  OrderedMap<std::string, std::vector<NamePair>> traitMethodMap;  // method -> (trait, type)
  NameListTable inherentMethodNames;                              // method -> types
  // Method calls spelling a built-in on a receiver of unknown type, which
  // fall back to the built-in when no method takes the receiver: (dispatch
  // function, arguments given), in the order first met.
  std::vector<std::pair<std::string, size_t>> builtinMethodCalls;
  OrderedMap<std::string, std::vector<TypeParam>> structTypeParams;
  std::string opErr;
};

// Registers traits, trait impls, inherent methods, structs and enums under
// node (every branch of a conditional and every actor namespace); returns
// the first duplicate-declaration message or "".
std::string registerDecls(Node* node, TraitRegistry& traitReg, ImplRegistry& implReg,
                          InherentRegistry& inherentReg, NameListTable& structDefs,
                          NameListTable& enumDefs);

// Fills the function, parameter, struct and enum tables from the top-level
// items of the program; traitReg must be filled.
void collectDecls(TraitCtx& ctx, Node* node);

}  // namespace ombrix
