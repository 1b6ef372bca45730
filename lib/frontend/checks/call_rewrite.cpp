// Only the standard library's assert module loses its calls under ndebug:
// a user namespace that merely ends in `assert` keeps them.
#include "frontend/checks/call_rewrite.hpp"

#include "frontend/checks/strict_typing.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

std::string pragmaValue(const PragmaTable& p, std::string_view key) {
  auto it = p.find(key);
  return it == p.end() ? std::string() : it->second;
}

bool assertionsOff(const PragmaTable& p) {
  const std::string a = pragmaValue(p, "assert");
  if (a == "0" || a == "false" || a == "off") return true;
  const std::string n = pragmaValue(p, "ndebug");
  return n == "1" || n == "true" || n == "on";
}

// A call may still carry its namespace path or already have a mangled name, so both mangling
// styles are tried as prefixes.
bool inAssertModule(const Node* call) {
  const StrList& path = call->nsPath();
  if (path.size() == 2 && path[0] == "std" && path[1] == "assert") return true;
  static const std::string kHashed = mangleNsName({"std", "assert"}, "", "hash");
  static const std::string kFlat = mangleNsName({"std", "assert"}, "", "flat");
  const std::string& n = call->callName();
  return n.rfind(kHashed, 0) == 0 || n.rfind(kFlat, 0) == 0;
}

// Takes what follows the last separator: a function `a.b` gives `b`, and a call name
// `x__y__assert_eq` gives `assert_eq`.
std::string shortName(const Node* call) {
  if (!call->nsFunc().empty()) {
    const std::string& f = call->nsFunc();
    size_t dot = f.rfind('.');
    return dot == std::string::npos ? f : f.substr(dot + 1);
  }
  const std::string& n = call->callName();
  size_t cut = n.rfind("__");
  return cut == std::string::npos ? n : n.substr(cut + 2);
}

bool isOneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

// Turns `f(x)` of library `m` into `dk_sandbox_call(__sandbox_m, "f", x)`. `kept` is taken by
// value because the call's own argument list is replaced here.
void sandboxCall(Node* call, const std::string& lib, const std::string& fn, NodeList kept) {
  NodeList args{newVar("__sandbox_" + lib, call->line, call->col),
                newString(fn, call->line, call->col)};
  for (NodeRef& a : kept) args.push_back(std::move(a));
  call->callArgs() = std::move(args);
  call->callName() = "dk_sandbox_call";
  call->callIsBuiltin() = true;
  call->nsPath().clear();
  call->nsFunc().clear();
}

int widthOfType(const std::string& t) {
  if (t == "u8" || t == "i8" || t == "byte") return 8;
  if (t == "u16" || t == "i16") return 16;
  if (t == "u32" || t == "i32") return 32;
  return 64;
}

}  // namespace

// Increments and unary operators are peeled off first, so `-x` with `x` declared `u8` gives 8.
// Undeclared variables and other kinds of expression give 64.
int64_t inferComplWidth(const Node* e, const DeclaredTypes& types) {
  while (e) {
    NodeKind k = e->kind();
    if (k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr)
      e = e->incrTarget().get();
    else if (k == nkUnary)
      e = e->unOperand().get();
    else
      break;
  }
  if (!e) return 64;
  if (e->kind() == nkCall) {
    if (e->callName() == "compl") return e->complWidth();
    return widthOfType(e->callName());
  }
  if (e->kind() == nkVar) {
    auto it = types.find(e->varName());
    return it == types.end() ? 64 : widthOfType(it->second);
  }
  return 64;
}

bool rewriteCallBefore(Node* call, const PragmaTable& pragmas, const DeclaredTypes& types) {
  if (assertionsOff(pragmas) && inAssertModule(call)) {
    const std::string s = shortName(call);
    const bool check =
        isOneOf(s, {"assert", "assert_eq", "assert_ne", "assert_lt", "assert_gt", "assert_le",
                    "assert_ge", "assert_type", "invariant", "precondition", "postcondition"});
    const bool toggle = isOneOf(s, {"is_enabled", "set_enabled", "enable", "disable"});
    if (check || toggle) {
      // A check becomes 1, as if it had passed, and a toggle becomes 0. The node is overwritten in
      // place, so the parent's reference to it stays valid.
      NodeRef lit = newNumber(check ? 1 : 0, check ? "1.0" : "0.0", call->line, call->col);
      assignNodeContents(*call, *lit);
      return false;
    }
  }
  // A library is named either by a one-part path or by a plain variable as first argument. In the
  // second form that argument is dropped, since the sandbox variable takes its place.
  if (call->nsPath().size() == 1 && call->callName().empty() && !call->nsPath()[0].empty() &&
      pragmas.count("__usedlib_" + call->nsPath()[0])) {
    std::string lib = call->nsPath()[0];
    std::string fn = call->nsFunc();
    sandboxCall(call, lib, fn, call->callArgs());
  } else if (!call->callName().empty() && !call->callArgs().empty() && call->callArgs()[0] &&
             call->callArgs()[0]->kind() == nkVar && !call->callArgs()[0]->varName().empty() &&
             pragmas.count("__usedlib_" + call->callArgs()[0]->varName())) {
    std::string lib = call->callArgs()[0]->varName();
    std::string fn = call->callName();
    NodeList kept(call->callArgs().begin() + 1, call->callArgs().end());
    sandboxCall(call, lib, fn, std::move(kept));
  }
  if (call->callName() == "compl" && !call->callArgs().empty())
    call->complWidth() = inferComplWidth(call->callArgs()[0].get(), types);
  return true;
}

bool coerceConstructorArgs(Node* call, const StructTypes& structTypes, TypeMode mode,
                           std::string& error) {
  if (call->kind() != nkCall) return true;
  auto it = structTypes.find(call->callName());
  if (it == structTypes.end()) return true;
  const TypeList& fields = it->second;
  NodeList& args = call->callArgs();
  // Surplus arguments and fields without a type are left alone. The first refusal ends the loop,
  // with earlier arguments already coerced.
  for (size_t i = 0; i < args.size() && i < fields.size(); ++i)
    if (fields[i] && !coerceToDeclaredType(args[i], fields[i].get(), mode, call, error))
      return false;
  return true;
}

}  // namespace ombrix
