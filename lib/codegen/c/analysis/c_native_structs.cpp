// Struct locals held as one C variable per field: a let bound to a
// constructor call and used only through its fields never needs its boxed
// value. An escape walk finds them per body; whatever it cannot follow
// (the whole value named, a use before the constructor, a field handed to
// something that may write it) keeps the local boxed.
#include <string>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct EscapeWalk {
  NameSet allLocals;
  NameSet letNames;
  OrderedTable<std::string> candidateStruct;
  NameSet escapes;
};

void gatherBodyLetNames(const Node* node, NameSet& set) {
  if (!node) return;
  walkPreOrder(node, [&](const Node* n) {
    if (n->kind() == nkLet) set.insert(n->declName());
    if (n->kind() == nkBlock)
      for (const NodeRef& d : n->blkLetDecls())
        if (d) set.insert(d->declName());
    if (n->kind() == nkForC)
      for (const NodeRef& d : n->fcLetDecls())
        if (d) set.insert(d->declName());
    return true;
  });
}

bool hasFieldNamed(std::string_view s, std::string_view field) {
  const std::vector<std::string>* fields = cemitState().structFields.find(s);
  return fields && strSeqIndex(*fields, field) >= 0;
}

// Only doubles per field: a string or boxed field in a C variable would
// outlive the temporaries its text or handle lives in, and an integer
// field converts, saturates and reports as the runtime's structs do,
// which the C integer stores do not. An f32 field holds the double it is
// given (the constructor's argument checks the conversion itself).
bool allFieldsDoubles(std::string_view s) {
  const std::vector<std::string>* fields = cemitState().structFields.find(s);
  if (!fields) return false;
  for (const std::string& f : *fields)
    if (structFieldRepr(s, f).kind != frFloat) return false;
  return true;
}

// A constructor call the field variables can take apart: positional
// arguments, no more of them than the struct has fields.
const std::string* ctorStruct(const Node* e) {
  if (!e || e->kind() != nkCall || e->callIsBuiltin()) return nullptr;
  const std::vector<std::string>* fields = cemitState().structFields.find(e->callName());
  if (!fields) return nullptr;
  return &e->callName();
}

bool takesApart(const Node* ctor) {
  for (const std::string& n : ctor->callArgNames())
    if (!n.empty()) return false;
  const std::vector<std::string>* fields = cemitState().structFields.find(ctor->callName());
  return fields && ctor->callArgs().size() <= fields->size() && allFieldsDoubles(ctor->callName());
}

const Node* fieldVar(const Node* fa, const EscapeWalk& w) {
  if (!fa || fa->kind() != nkFieldAccess) return nullptr;
  const Node* t = fa->faTarget().get();
  if (!t || t->kind() != nkVar || !w.allLocals.contains(t->varName())) return nullptr;
  return t;
}

void escape(EscapeWalk& w, const std::string& v) { w.escapes.insert(v); }

// A let (or a later plain store) of a constructor: the local becomes, or
// stays, a candidate of that struct. Any other store escapes it, and so
// does a first store that is no let: the field variables are declared
// once, for the lets.
void record(EscapeWalk& w, const std::string& v, const Node* value, bool isLet) {
  const std::string* s = ctorStruct(value);
  if (!s || !takesApart(value)) return escape(w, v);
  const std::string* have = w.candidateStruct.find(v);
  if (!have) {
    if (!isLet) return escape(w, v);
    w.candidateStruct.put(v, *s);
  } else if (*have != *s) {
    escape(w, v);
  }
}

// A field of a local that is not (yet) a candidate, or that its struct does
// not declare: the local escapes.
void fieldUse(EscapeWalk& w, const Node* fa) {
  const Node* t = fieldVar(fa, w);
  if (!t) return;
  const std::string& v = t->varName();
  const std::string* s = w.candidateStruct.find(v);
  if (!s || !hasFieldNamed(*s, fa->faField())) escape(w, v);
}

void structEscapeWalk(const Node* n, EscapeWalk& w);

void walkChildren(const Node* n, EscapeWalk& w) {
  forEachChild(n, [&](const Node* c) { structEscapeWalk(c, w); });
}

// The built-ins that store into an argument given as a place, and user
// calls; a constructor only copies what it is given.
bool storesIntoArgument(const Node* call) {
  if (!call->callIsBuiltin()) return !ctorStruct(call);
  const std::string& f = call->callName();
  return f == "sub" || f == "gsub" || f == "split" || f == "patsplit" || f == "getline";
}

void structEscapeWalk(const Node* n, EscapeWalk& w) {
  if (!n) return;
  switch (n->kind()) {
    case nkLet: {
      const std::string& v = n->declName();
      if (!w.allLocals.contains(v)) break;
      structEscapeWalk(n->declInit().get(), w);
      record(w, v, n->declInit().get(), true);
      return;
    }
    case nkForIn:
      if (w.allLocals.contains(n->fiVar())) escape(w, n->fiVar());
      break;
    case nkVar:
      if (w.allLocals.contains(n->varName())) escape(w, n->varName());
      return;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      if (fieldVar(n->incrTarget().get(), w)) return fieldUse(w, n->incrTarget().get());
      break;
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      if (t && t->kind() == nkVar && w.allLocals.contains(t->varName())) {
        structEscapeWalk(n->asgnValue().get(), w);
        if (n->asgnOp() != aoAssign) return escape(w, t->varName());
        return record(w, t->varName(), n->asgnValue().get(), false);
      }
      if (t && t->kind() == nkVar) return structEscapeWalk(n->asgnValue().get(), w);
      if (fieldVar(t, w)) {
        fieldUse(w, t);
        return structEscapeWalk(n->asgnValue().get(), w);
      }
      break;
    }
    case nkGetline:
      if (const Node* t = n->glTarget().get()) {
        if (t->kind() == nkVar && w.allLocals.contains(t->varName())) escape(w, t->varName());
        if (const Node* v = fieldVar(t, w)) escape(w, v->varName());
      }
      break;
    case nkCall:
      if (storesIntoArgument(n))
        for (const NodeRef& a : n->callArgs())
          if (const Node* v = fieldVar(a.get(), w)) escape(w, v->varName());
      break;
    case nkLambda:
      // A lambda reads what it names from frame slots.
      walkPreOrder(n, [&](const Node* c) {
        if (const Node* v = fieldVar(c, w)) escape(w, v->varName());
        return true;
      });
      break;
    case nkFieldAccess:
      if (fieldVar(n, w)) return fieldUse(w, n);
      break;
    default:
      break;
  }
  walkChildren(n, w);
}

OrderedTable<std::string> findScalarReplacedStructs(const Node* body, std::string_view fn,
                                                    const StrList& params,
                                                    const SlotMap& localSlots) {
  (void)fn;
  EscapeWalk w;
  for (const auto& [name, slot] : localSlots) {
    (void)slot;
    w.allLocals.insert(name);
  }
  gatherBodyLetNames(body, w.allLocals);
  // A parameter holds its caller's value, whoever calls (a direct call, a
  // thread, an export, a function value): it is never replaced.
  for (const std::string& p : params) escape(w, p);
  structEscapeWalk(body, w);
  const CEmitState& st = cemitState();
  OrderedTable<std::string> out;
  for (const auto& [name, s] : w.candidateStruct)
    if (!w.escapes.contains(name) && !st.lambdaNames.contains(name) &&
        !st.forcedBoxed.contains(name))
      out.put(name, s);
  return out;
}

}  // namespace

OrderedTable<std::string> scalarReplacedStructs(const Node* node, std::string_view fn,
                                                const SlotMap& localSlots) {
  if (!node) return {};
  static const StrList kNoParams;
  if (node->kind() == nkFunctionDef) {
    if (!node->fnBody()) return {};
    return findScalarReplacedStructs(node->fnBody().get(), fn, node->fnParams(), localSlots);
  }
  return findScalarReplacedStructs(node, fn, kNoParams, localSlots);
}

std::string cgenScalarStructDecls(const SlotMap& localSlots) {
  const CEmitState& st = cemitState();
  std::string s;
  for (const auto& [local, sname] : st.structLocals) {
    const std::vector<std::string>* fields = st.structFields.find(sname);
    if (!fields) continue;
    for (const std::string& f : *fields) {
      std::string c = scalarFieldCName(local, f, localSlots);
      bool isInt = structFieldRepr(sname, f).kind == frInt;
      s += std::string("  ") + (isInt ? "long long " : "double ") + c + " = " +
           (isInt ? "0LL" : "0.0") + "; (void)" + c + ";\n";
    }
  }
  return s;
}

}  // namespace ombrix
