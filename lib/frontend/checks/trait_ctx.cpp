// Filling the trait pass's registries: declarations with their duplicate
// checks, then the top-level functions, structs and enums the sub-passes
// look up.
#include "frontend/checks/trait_ctx.hpp"

#include <set>

namespace ombrix {

namespace {

// Keys registered by an earlier branch of the conditional being walked: a
// later branch may declare the same trait or impl as an alternative.
struct Alternatives {
  std::set<std::string> traits;
  std::set<NamePair> impls;
  std::set<NamePair> inherent;
};

// Walks declarations recursively, writing into the caller's registries. `alt` says which already
// registered keys may be repeated at this point, and `added` gathers the keys the current branch
// registers first.
struct Registrar {
  TraitRegistry& traitReg;
  ImplRegistry& implReg;
  InherentRegistry& inherentReg;
  NameListTable& structDefs;
  NameListTable& enumDefs;
  Alternatives alt;
  Alternatives* added = nullptr;  // collects this branch's keys

  // Stops at the first message; whatever was registered before it stays in the tables.
  std::string items(const NodeList& list) {
    for (const NodeRef& item : list) {
      std::string e = one(item.get());
      if (!e.empty()) return e;
    }
    return {};
  }

  std::string one(Node* n) {
    if (!n) return {};
    switch (n->kind()) {
      case nkProgram:
        return items(n->items());
      case nkNamespaceActor:
        return items(n->nsActorItems());
      case nkCompileIf: {
        // Both are saved because conditionals nest. If two branches declare trait T, the first
        // registers it, and the second finds T in `alt` and keeps the first entry. A T declared
        // before the conditional is not in `alt`, so repeating it is still a duplicate.
        Alternatives outerAlt = alt;
        Alternatives* outerAdded = added;
        Alternatives branchKeys;
        std::string e;
        for (const NodeList& body : n->compileBodies()) {
          Alternatives mine;
          // Keys go to `mine` rather than straight to `alt`, so a trait first declared in this
          // branch and repeated in the same branch is reported.
          added = &mine;
          e = items(body);
          for (auto& k : mine.traits) branchKeys.traits.insert(k);
          for (auto& k : mine.impls) branchKeys.impls.insert(k);
          for (auto& k : mine.inherent) branchKeys.inherent.insert(k);
          // Rebuilt from the saved set after each branch: the next one may repeat what was allowed
          // outside plus the keys of its earlier siblings.
          alt = outerAlt;
          alt.traits.insert(branchKeys.traits.begin(), branchKeys.traits.end());
          alt.impls.insert(branchKeys.impls.begin(), branchKeys.impls.end());
          alt.inherent.insert(branchKeys.inherent.begin(), branchKeys.inherent.end());
          if (!e.empty()) break;
        }
        // Ends the allowance with the conditional, so a later declaration of the same key outside
        // it is a duplicate again.
        alt = std::move(outerAlt);
        added = outerAdded;
        // Passes the keys up to the enclosing branch, so that branch's later siblings may repeat
        // them as well.
        if (added) {
          added->traits.insert(branchKeys.traits.begin(), branchKeys.traits.end());
          added->impls.insert(branchKeys.impls.begin(), branchKeys.impls.end());
          added->inherent.insert(branchKeys.inherent.begin(), branchKeys.inherent.end());
        }
        return e;
      }
      case nkStructDef:
        // Structs and enums have no duplicate check: a repeated name takes the later list but
        // keeps its first position in the table.
        structDefs.set(n->structName(), n->structFields());
        return {};
      case nkEnumDef:
        enumDefs.set(n->enumName(), n->enumMembers());
        return {};
      case nkTraitDef: {
        const std::string& name = n->traitName();
        if (traitReg.contains(name)) {
          if (alt.traits.count(name)) return {};
          return "duplicate trait declaration '" + name + "'";
        }
        TraitInfo info;
        info.name = name;
        info.line = n->line;
        info.col = n->col;
        for (const NodeRef& m : n->traitMethods()) {
          if (!m || m->kind() != nkFunctionDef) continue;
          TraitMethodSig sig;
          sig.name = m->fnName();
          sig.params = m->fnParams();
          sig.paramTypes = m->fnParamTypes();
          sig.retType = m->fnRetType();
          // A method with a body supplies a default; one without a body is only a signature.
          sig.hasDefault = m->fnBody() != nullptr;
          sig.defaultBody = m->fnBody();
          const std::string key = sig.name;  // sig moves into the table
          info.methods.set(key, std::move(sig));
        }
        traitReg.set(name, std::move(info));
        if (added) added->traits.insert(name);
        return {};
      }
      case nkImplDef: {
        if (!n->implIsInherent()) {
          // A trait impl is registered as a whole under (trait, type), so a permitted alternative
          // in a later branch is skipped with all its methods.
          NamePair key{n->implTraitName(), n->implTypeName()};
          if (implReg.contains(key)) {
            if (alt.impls.count(key)) return {};
            return "duplicate impl of trait '" + key.first + "' for type '" + key.second + "'";
          }
          ImplInfo info;
          info.traitName = key.first;
          info.typeName = key.second;
          info.line = n->line;
          info.col = n->col;
          for (const NodeRef& m : n->implMethods())
            if (m && m->kind() == nkFunctionDef) info.methods.set(m->fnName(), m);
          implReg.set(key, std::move(info));
          if (added) added->impls.insert(key);
          return {};
        }
        // Inherent methods are keyed one by one as (type, method), so several blocks can extend
        // one type as long as their method names differ.
        for (const NodeRef& m : n->implMethods()) {
          if (!m || m->kind() != nkFunctionDef) continue;
          NamePair key{n->implTypeName(), m->fnName()};
          if (inherentReg.contains(key)) {
            // Skips only this method; the rest of the block is still registered.
            if (alt.inherent.count(key)) continue;
            return "duplicate inherent method '" + key.second + "' for type '" + key.first + "'";
          }
          inherentReg.set(key, m);
          if (added) added->inherent.insert(key);
        }
        return {};
      }
      default:
        return {};
    }
  }
};

}  // namespace

std::string registerDecls(Node* node, TraitRegistry& traitReg, ImplRegistry& implReg,
                          InherentRegistry& inherentReg, NameListTable& structDefs,
                          NameListTable& enumDefs) {
  // Starts with no alternatives and no collector, so a trait or impl key already in the registries
  // counts as a duplicate.
  Registrar r{traitReg, implReg, inherentReg, structDefs, enumDefs, {}, nullptr};
  return r.one(node);
}

// Descends only through program nodes, so functions inside a conditional or an actor namespace are
// not collected, although registerDecls does enter those.
void collectDecls(TraitCtx& ctx, Node* node) {
  if (!node) return;
  if (node->kind() == nkProgram) {
    for (const NodeRef& item : node->items()) collectDecls(ctx, item.get());
    return;
  }
  if (node->kind() == nkFunctionDef) {
    const std::string& name = node->fnName();
    ctx.freeFuncs.set(name, true);
    ctx.funcDefs.set(name, NodeRef(node));
    const StrList& params = node->fnParams();
    const TypeList& types = node->fnParamTypes();
    // The two lists may differ in length; stopping at the shorter keeps both index reads in range.
    const size_t limit = std::min(params.size(), types.size());
    std::vector<std::pair<int, std::string>> traits;
    // Needs the traits from registerDecls: a parameter counts as trait-typed only if its type name
    // is already registered, and it is stored with its zero-based position.
    for (size_t i = 0; i < limit; ++i)
      if (types[i] && ctx.traitReg.contains(types[i]->name))
        traits.emplace_back(static_cast<int>(i), types[i]->name);
    if (!traits.empty()) ctx.fnParamTraits.set(name, std::move(traits));
    if (!node->typeParams.empty()) {
      // Joins type parameters to the parameters that use them. With T bounded by Show and only the
      // second parameter typed T, the entry is (1, [Show]). Type parameters without bounds are
      // left out, and a function with no match gets no entry.
      std::map<std::string, StrList> bounds;
      for (const TypeParam& tp : node->typeParams)
        if (!tp.bounds.empty()) bounds[tp.name] = tp.bounds;
      std::vector<std::pair<int, StrList>> found;
      for (size_t i = 0; i < limit; ++i) {
        if (!types[i]) continue;
        auto it = bounds.find(types[i]->name);
        if (it != bounds.end()) found.emplace_back(static_cast<int>(i), it->second);
      }
      if (!found.empty()) ctx.fnGenericBounds.set(name, std::move(found));
    }
    return;
  }
  if (node->kind() == nkStructDef) {
    ctx.structDefs.set(node->structName(), node->structFields());
    ctx.structDefNodes.set(node->structName(), NodeRef(node));
    ctx.structTypeParams.set(node->structName(), node->typeParams);
    return;
  }
  if (node->kind() == nkEnumDef) ctx.enumDefs.set(node->enumName(), node->enumMembers());
}

}  // namespace ombrix
