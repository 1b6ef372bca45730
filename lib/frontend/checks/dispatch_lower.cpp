// Turning the trait and impl registries into functions: copies of the impl
// methods, instances of default bodies, and the dispatch functions that
// compare TypeName of the receiver with each impl's type.
#include "frontend/checks/dispatch_lower.hpp"

#include <algorithm>
#include <set>

#include "frontend/checks/impl_check.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Turns methods into plain functions chosen by run-time type. lowerDynamicDispatch first copies or
// instantiates method bodies under generated names and records in traitMethodMap and
// inherentMethodNames which types have them, then builds the dispatch functions from those two
// maps. A dispatch body has a fixed shape: the assignment to __t, returning tests by type name,
// and one closing statement for values that matched none. lowerBuiltinMethodFallbacks relies on
// that shape and on the name prefixes, so it has to run once the dispatch functions are among the
// program's items.
bool anyUnderscore(std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts)
    if (p.find('_') != std::string_view::npos) return true;
  return false;
}

// Type a_b with method c and type a with method b_c would both become __impl_a_b_c without the
// lengths. With them the names are __impl_3_a_b_1_c and __impl_1_a_3_b_c, while Point and draw
// keep the plain __impl_Point_draw.
std::string joinImplName(std::initializer_list<std::string_view> parts) {
  std::string out = "__impl_";
  bool first = true;
  if (!anyUnderscore(parts)) {
    for (std::string_view p : parts) {
      if (!first) out += '_';
      out += p;
      first = false;
    }
    return out;
  }
  // An identifier never starts with a digit, so this form cannot meet the
  // plain one.
  for (std::string_view p : parts) {
    if (!first) out += '_';
    out += std::to_string(p.size());
    out += '_';
    out += p;
    first = false;
  }
  return out;
}

NodeRef var(std::string_view name) { return newVar(name, 0, 0); }

NodeRef userCall(std::string_view name, NodeList args) {
  return newCall(name, std::move(args), false, 0, 0);
}

// __t = TypeName(first parameter)
NodeRef typeNameAssign(const NodeRef& tVar, std::string_view receiver) {
  NodeRef call = newCall("TypeName", NodeList{var(receiver)}, true, 0, 0);
  return newExprStmt(newAssign(aoAssign, tVar, call));
}

// if (__t == "name") return impl(args)
NodeRef typeCase(const NodeRef& tVar, std::string_view typeName, std::string_view impl,
                 const NodeList& args) {
  NodeRef cond = newBinary(boEq, tVar, newString(typeName, 0, 0));
  return newIf(cond, newReturn(userCall(impl, args), 0, 0), nullptr, 0, 0);
}

// assert(0, "type '" __t "<tail>")
NodeRef noMatchAssert(const NodeRef& tVar, std::string_view tail) {
  NodeRef msg = newConcat(newString("type '", 0, 0), newConcat(tVar, newString(tail, 0, 0)));
  return newAssert(newNumber(0.0, "0", 0, 0), msg, 0, 0);
}

// The added parameter holds the __t that the body assigns first. It has to stay last, because
// lowerBuiltinMethodFallbacks pops it off the end and puts it back.
NodeRef dispatchFunction(std::string_view name, StrList params, NodeList body) {
  params.push_back("__t");
  return newFunctionDef(name, std::move(params), newBlock(std::move(body), 0, 0), 0, 0);
}

}  // namespace

std::string implFunctionName(std::string_view trait, std::string_view type,
                             std::string_view method) {
  return joinImplName({trait, type, method});
}

std::string inherentImplName(std::string_view type, std::string_view method) {
  return joinImplName({type, method});
}

NodeRef cloneMethodTree(const Node* n) { return n ? copyTree(n) : nullptr; }

constexpr std::string_view kNumericTypeList[] = {"i8",   "i16", "i32", "i64",   "int",
                                                 "u8",   "u16", "u32", "u64",   "uint",
                                                 "byte", "f32", "f64", "float", "bool"};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kNumericTypes = packNames<kNumericTypeList>();

// Several declared names fall together here: i32, f64 and bool all give f64, so a dispatch
// function cannot tell impls for two of them apart. A name outside both groups, such as a
// struct's, comes back unchanged.
std::string runtimeTypeName(std::string_view t) {
  if (kNumericTypes.contains(t)) return "f64";
  if (t == "str" || t == "bytes" || t == "string") return "str";
  return std::string(t);
}

std::string lowerDynamicDispatch(TraitCtx& ctx) {
  NodeList& items = ctx.program->items();
  // 1. Implementation functions of trait impls.
  for (auto& [key, impl] : ctx.implReg) {
    const TraitInfo* trait = ctx.traitReg.find(key.first);
    // Skipping an impl of an unregistered trait also keeps it out of traitMethodMap, which lets
    // step 4 use its trait lookups without a null test.
    if (!trait) continue;
    for (auto& [m, sig] : trait->methods) {
      // The dispatch function reads params[0] as the receiver, so an empty list has to stop here.
      if (sig.params.empty())
        return "trait method '" + m + "' of trait '" + key.first +
               "' has no parameters; its first parameter must be the receiver";
      NodeRef f;
      if (const NodeRef* own = impl.methods.find(m)) {
        f = cloneMethodTree(own->get());
      } else if (sig.hasDefault && sig.defaultBody) {
        std::vector<ParamMode> modes(sig.params.size(), pmDefault);
        // Each impl that omits the method gets its own copy of the trait's default body,
        // positioned at the impl rather than at the trait.
        f = newFunctionDef(m, sig.params, cloneMethodTree(sig.defaultBody.get()), impl.line,
                           impl.col, sig.paramTypes, sig.retType, {}, {}, std::move(modes));
      }
      if (f) {
        f->fnName() = implFunctionName(key.first, key.second, m);
        items.push_back(f);
      }
      ctx.traitMethodMap[m].push_back(key);
    }
  }
  // 2. Implementation functions of inherent methods.
  for (auto& [key, g] : ctx.inherentReg) {
    if (g->fnParams().empty())
      return "inherent method '" + key.second + "' for type '" + key.first +
             "' has no parameters; its first parameter must be the receiver";
    NodeRef f = cloneMethodTree(g.get());
    f->fnName() = inherentImplName(key.first, key.second);
    const std::vector<TypeParam>* tps = ctx.structTypeParams.find(key.first);
    // The copy takes the type parameters of its struct, or none when the type has no entry,
    // replacing those the method node carried.
    f->typeParams = tps ? *tps : std::vector<TypeParam>{};
    items.push_back(f);
    ctx.inherentMethodNames[key.second].push_back(key.first);
  }
  // 3. Inherent dispatch functions.
  for (auto& [m, types] : ctx.inherentMethodNames) {
    // The widest method's parameters, so every impl receives its own count.
    StrList params;
    // With draw(self) on A and draw(self, x) on B the dispatch function takes self, x and __t; A's
    // test then calls with self alone and B's with both. On equal counts the earlier type's
    // parameter names stay.
    for (const std::string& y : types) {
      const NodeRef* g = ctx.inherentReg.find({y, m});
      if (g && (*g)->fnParams().size() > params.size()) params = (*g)->fnParams();
    }
    NodeRef tVar = var("__t");
    NodeList args;
    for (const std::string& p : params) args.push_back(var(p));
    NodeList body{typeNameAssign(tVar, params[0])};
    for (const std::string& y : types) {
      const NodeRef* g = ctx.inherentReg.find({y, m});
      NodeList own(args.begin(), args.begin() + static_cast<long>((*g)->fnParams().size()));
      body.push_back(typeCase(tVar, y, inherentImplName(y, m), own));
    }
    body.push_back(noMatchAssert(tVar, "' has no inherent method '" + m + "'"));
    items.push_back(dispatchFunction("__inherent_dispatch_" + m, params, std::move(body)));
  }
  // 4. Trait dispatch functions.
  for (auto& [m, pairs] : ctx.traitMethodMap) {
    StrList params;
    for (const NamePair& pr : pairs) {
      const TraitMethodSig* s = ctx.traitReg.find(pr.first)->methods.find(m);
      if (s->params.size() > params.size()) params = s->params;
    }
    NodeRef tVar = var("__t");
    NodeList args;
    for (const std::string& p : params) args.push_back(var(p));
    NodeList body{typeNameAssign(tVar, params[0])};
    // Maps a run-time name to the impl type that claimed it. A second claim is an error because
    // the first test would catch every such value: impls for i32 and f64 both claim f64, and two
    // traits giving Point the same method both claim Point.
    OrderedMap<std::string, std::string> seen;
    for (const NamePair& pr : pairs) {
      const std::string& y = pr.second;
      const size_t arity = ctx.traitReg.find(pr.first)->methods.find(m)->params.size();
      NodeList own(args.begin(), args.begin() + static_cast<long>(arity));
      StrList names;
      if (const StrList* members = ctx.enumDefs.find(y)) {
        // A variant with fields reports its own name; a plain member
        // reports the enum's name.
        names = *members;
        names.push_back(y);
      } else if (isValueTypeName(y))
        names.push_back(runtimeTypeName(y));
      else
        names.push_back(y);
      for (const std::string& n : names) {
        if (const std::string* prev = seen.find(n))
          return "ambiguous dynamic dispatch for trait method '" + m + "': impls for '" + *prev +
                 "' and '" + y + "' are indistinguishable at runtime (both report TypeName '" + n +
                 "')";
        seen.set(n, y);
        body.push_back(typeCase(tVar, n, implFunctionName(pr.first, y, m), own));
      }
    }
    // A free function of the same name takes the values no impl claims, with the widest argument
    // list; without one they end in the assertion.
    if (ctx.freeFuncs.contains(m))
      body.push_back(newReturn(userCall(m, args), 0, 0));
    else
      body.push_back(noMatchAssert(tVar, "' has no impl for trait method '" + m + "'"));
    items.push_back(dispatchFunction("__trait_dispatch_" + m, params, std::move(body)));
  }
  return {};
}

// The count is in the name because each argument count needs a function of its own:
// __trait_dispatch_len with 2 gives __trait_dispatch_len__builtin2.
std::string builtinFallbackName(std::string_view dispatch, size_t given) {
  return std::string(dispatch) + "__builtin" + std::to_string(given);
}

void lowerBuiltinMethodFallbacks(TraitCtx& ctx) {
  if (ctx.builtinMethodCalls.empty()) return;
  NodeList& items = ctx.program->items();
  // Filled before anything is appended, since growing items would invalidate a loop over it. The
  // pointers are to the nodes, not to the list's slots, so they survive that growth.
  OrderedMap<std::string, const Node*> dispatchFns;
  for (const NodeRef& it : items)
    if (it && it->kind() == nkFunctionDef &&
        (it->fnName().rfind("__inherent_dispatch_", 0) == 0 ||
         it->fnName().rfind("__trait_dispatch_", 0) == 0))
      dispatchFns.set(it->fnName(), it.get());
  // Every struct and enum name a receiver's TypeName can report: such a
  // value without the method still fails as the dispatch function says.
  StrList declared;
  for (const auto& [name, fields] : ctx.structDefs) declared.push_back(name);
  for (const auto& [name, members] : ctx.enumDefs) {
    declared.push_back(name);
    declared.insert(declared.end(), members.begin(), members.end());
  }
  for (const auto& [dispatch, given] : ctx.builtinMethodCalls) {
    const Node* const* fn = dispatchFns.find(dispatch);
    if (!fn) continue;
    NodeRef f = cloneMethodTree(*fn);
    f->fnName() = builtinFallbackName(dispatch, given);
    StrList& params = f->fnParams();
    params.pop_back();  // __t, put back last
    // The receiver is included in given. A dispatch function of self alone with given 3 becomes
    // self, __a1, __a2 and __t; one with more parameters keeps them, but the built-in gets only
    // the first given.
    for (size_t i = params.size(); i < given; ++i) params.push_back("__a" + std::to_string(i));
    NodeList args;
    for (size_t i = 0; i < given; ++i) args.push_back(var(params[i]));
    params.push_back("__t");
    NodeList& body = f->fnBody()->blkStmts();
    // The closing statement, an assertion or a free function call, comes off the end and returns
    // once per declared name. A struct or enum value without the method thus ends as it would in
    // the dispatch function, and types with an impl have already returned above.
    NodeRef noMatch = body.back();
    body.pop_back();
    NodeRef tVar = var("__t");
    std::set<std::string> seen;
    for (const std::string& y : declared) {
      if (!seen.insert(y).second) continue;
      NodeRef cond = newBinary(boEq, tVar, newString(y, 0, 0));
      body.push_back(newIf(cond, cloneMethodTree(noMatch.get()), nullptr, 0, 0));
    }
    // Ten is the length of _dispatch_, so __trait_dispatch_len leaves len.
    const std::string_view m = std::string_view(dispatch).substr(dispatch.rfind("_dispatch_") + 10);
    body.push_back(newReturn(newCall(m, std::move(args), true, 0, 0), 0, 0));
    items.push_back(std::move(f));
  }
}

}  // namespace ombrix
