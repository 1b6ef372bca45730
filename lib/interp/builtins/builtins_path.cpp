// The path and value-collection built-ins. Path calls evaluate their keys
// before the root (and the new value last), then pick the one-key or the
// many-key routine; set_path on an inout or copy parameter stores by value
// and writes the new root back into the variable.
#include "interp/builtins/builtins_path.hpp"

#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/builtins/builtins_struct.hpp"
#include "interp/eval/stack_values.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_make.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Both spellings of a name share one value, and all values are non-negative, which leaves -1 free
// for "not a path name". The value is stored in the row, so the order of kPathNames does not
// matter.
enum PathOp : int32_t {
  poGetPath,
  poExistsPath,
  poDeletePath,
  poSetPath,
  poValueSetPath,
  poValueList,
  poValueDict,
  poValuePush,
  poCowCopies,
  poCowReset,
  poMakeCollection,
};

// The name inline: a view is a relocated pointer, written at every start.
struct PathName {
  InlineName<15> name;
  PathOp op;
};

constexpr PathName kPathNames[] = {
    {"get_path", poGetPath},
    {"GetPath", poGetPath},
    {"exists_path", poExistsPath},
    {"ExistsPath", poExistsPath},
    {"delete_path", poDeletePath},
    {"DeletePath", poDeletePath},
    {"set_path", poSetPath},
    {"SetPath", poSetPath},
    {"ValueSetPath", poValueSetPath},
    {"ValueList", poValueList},
    {"ValueDict", poValueDict},
    {"ValuePush", poValuePush},
    {"ValueCOWCopies", poCowCopies},
    {"ValueCOWReset", poCowReset},
    {"MakeCollection", poMakeCollection},
};

// get_path, exists_path, delete_path: keys first, then the root.
void runReadPath(Interp& in, Node* call, PathOp op, AwkValue& result) {
  // With two arguments there is one key and no array is needed. The key still goes first:
  // get_path(f(), g()) calls g, then f, so the root is read after the key's side effects.
  size_t argc = call->callArgs().size();
  if (argc == 2) {
    AwkValue key = builtinArgValue(in, call, 1);
    AwkValue root = builtinArgValue(in, call, 0);
    switch (op) {
      case poGetPath:
        result = awkGetPath1(root, key);
        return;
      case poExistsPath:
        result = awkExistsPath1(root, key);
        return;
      default:
        result = awkDeletePath1(root, key);
        return;
    }
  }
  // The range excludes its end: get_path(d, "a", "b") has argc 3 and yields the keys at 1 and 2.
  // With the root alone the range is empty and the routine gets zero keys.
  StackValues<6> keys(in, call, 1, argc);
  AwkValue root = builtinArgValue(in, call, 0);
  switch (op) {
    case poGetPath:
      result = awkGetPath(root, keys.data(), keys.size());
      return;
    case poExistsPath:
      result = awkExistsPath(root, keys.data(), keys.size());
      return;
    default:
      result = awkDeletePath(root, keys.data(), keys.size());
      return;
  }
}

// The root argument names an inout or copy parameter of the current function.
bool rootIsByValueParam(Interp& in, Node* root) {
  // Only a plain variable can match; any other root expression takes the ordinary store.
  if (!root || root->kind() != nkVar) return false;
  Node* fn = runningFunctionDef(in);
  if (!fn) return false;
  const StrList& params = fn->fnParams();
  // The name's position selects its mode: for parameters (a, b) with b inout, root b matches at 1
  // and gives true. A variable that is no parameter falls through to false.
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == root->varName()) return paramIsByValue(fn, int64_t(i));
  return false;
}

// The stores of a path: set_path, ValueSetPath, __intent_set_path.
enum SetPathForm : uint8_t { spSet, spValue, spIntent };

// Keys first, then the root, the new value last.
void runSetPath(Interp& in, Node* call, SetPathForm form, AwkValue& result) {
  size_t argc = call->callArgs().size();
  // The test for zero keeps the unsigned subtraction from wrapping. For set_path(d, "a", "b", 5),
  // argc is 4 and last is 3: the keys are arguments 1 and 2, the value argument 3.
  size_t last = argc == 0 ? 0 : argc - 1;
  StackValues<6> keys(in, call, 1, last);
  AwkValue root = builtinArgValue(in, call, 0);
  AwkValue v = builtinArgValue(in, call, last);
  // This form and the intent form return without assigning to the root variable; the outcome is
  // handed over in result.
  if (form == spValue) {
    result = awkValueSetPath(root, keys.data(), keys.size(), v);
    return;
  }
  if (form == spIntent) {
    result = awkIntentSetPath(root, keys.data(), keys.size(), v);
    return;
  }
  // This fetches the node, not its value, so the root expression is not evaluated a second time.
  Node* rootNode = builtinArg(call, 0);
  if (rootIsByValueParam(in, rootNode)) {
    result = awkIntentSetPath(root, keys.data(), keys.size(), v);
    // The assignment has to follow the store, as result holds the new root; without it the
    // parameter would not receive that root.
    assignLvalue(in, rootNode, result);
    return;
  }
  result = awkSetPath(root, keys.data(), keys.size(), v);
}

void runValueDict(Interp& in, Node* call, AwkValue& result) {
  size_t argc = call->callArgs().size();
  // An odd count is refused before any argument is evaluated, so the failing call has no side
  // effects from them.
  if (argc % 2 != 0) throw ValueError("ombrix: ValueDict expects key/value pairs");
  std::vector<AwkValue> keys, vals;
  keys.reserve(argc / 2);
  vals.reserve(argc / 2);
  // ValueDict("a", 1, "b", 2) evaluates in written order and fills keys with a, b and vals with 1,
  // 2; equal indexes form a pair. No arguments give two empty arrays.
  for (size_t i = 0; i < argc; i += 2) {
    keys.push_back(builtinArgValue(in, call, i));
    vals.push_back(builtinArgValue(in, call, i + 1));
  }
  result = awkValueDict(keys.data(), keys.size(), vals.data(), vals.size());
}

}  // namespace

// A null function, a negative position or one past the end of the mode list counts as pmDefault,
// so the list may be shorter than the parameter list.
uint8_t paramModeAt(const Node* fn, int64_t pos) {
  if (!fn || pos < 0) return pmDefault;
  const std::vector<ParamMode>& modes = fn->fnParamModes();
  return size_t(pos) < modes.size() ? uint8_t(modes[size_t(pos)]) : uint8_t(pmDefault);
}

bool paramIsByValue(const Node* fn, int64_t pos) {
  uint8_t m = paramModeAt(fn, pos);
  return m == pmInout || m == pmCopy;
}

// Looks at the innermost frame only. The result is null with no frame, or when the frame's node is
// missing or not a function definition, so callers must test it.
Node* runningFunctionDef(const Interp& in) {
  if (in.frames.empty()) return nullptr;
  Node* fn = in.frames.back().fn;
  return fn && fn->kind() == nkFunctionDef ? fn : nullptr;
}

int32_t pathBuiltinOp(std::string_view name) {
  for (const PathName& p : kPathNames)
    if (p.name.view() == name) return p.op;
  return -1;
}

// The op must come from pathBuiltinOp; there is no default case, and an unknown value would leave
// result untouched.
void runPathBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  switch (PathOp(op)) {
    case poGetPath:
    case poExistsPath:
    case poDeletePath:
      runReadPath(in, call, PathOp(op), result);
      return;
    case poSetPath:
      runSetPath(in, call, spSet, result);
      return;
    case poValueSetPath:
      runSetPath(in, call, spValue, result);
      return;
    case poValueList: {
      StackValues<6> vals(in, call, 0, call->callArgs().size());
      result = awkValueList(vals.data(), vals.size());
      return;
    }
    case poValueDict:
      runValueDict(in, call, result);
      return;
    case poValuePush: {
      // The list is evaluated in its own statement so that it precedes the item, unlike the path
      // calls, where the root follows the keys.
      AwkValue list = builtinArgValue(in, call, 0);
      result = awkValuePush(list, builtinArgValue(in, call, 1));
      return;
    }
    case poCowCopies:
      result = awkValueCowCopies();
      return;
    case poCowReset:
      valueCowCopiesReset();
      setNumValue(result, 0);
      return;
    case poMakeCollection: {
      // Seven values are read below whatever the call's length, so the range is fixed; arguments
      // after the seventh are not evaluated.
      StackValues<6> a(in, call, 0, 7);
      result = awkMakeCollection(a.data()[0], a.data()[1], a.data()[2], a.data()[3], a.data()[4],
                                 a.data()[5], a.data()[6]);
      return;
    }
  }
}

// The intent form has no entry in kPathNames, so pathBuiltinOp cannot select it; callers outside
// this file reach it here.
void runIntentSetPath(Interp& in, Node* call, AwkValue& result) {
  runSetPath(in, call, spIntent, result);
}

// The struct family is asked first, and a name it claims never reaches the path table.
bool callBuiltinStructPath(Interp& in, Node* call, AwkValue& result) {
  if (callBuiltinStruct(in, call, result)) return true;
  int32_t op = pathBuiltinOp(call->callName());
  if (op < 0) return false;
  runPathBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
