// The path and value-collection built-ins. Path calls evaluate their keys
// before the root (and the new value last), then pick the one-key or the
// many-key routine; set_path on an inout or copy parameter stores by value
// and writes the new root back into the variable.
#include "interp/builtins_path.hpp"

#include <vector>

#include "frontend/node.hpp"
#include "interp/builtin_dispatch.hpp"
#include "interp/builtins_struct.hpp"
#include "interp/eval_ops.hpp"
#include "interp/interp.hpp"
#include "runtime/coll_inplace.hpp"
#include "runtime/coll_make.hpp"
#include "runtime/coll_paths.hpp"
#include "runtime/collections.hpp"

namespace ombrix {

namespace {

// The values travel as int32_t through pathBuiltinOp and are cast back in runPathBuiltin. The "not
// found" result, -1, is no enumerator and has to be filtered out before the cast.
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

struct PathName {
  std::string_view name;
  PathOp op;
};

// Two spellings of a name share one operation. ValueSetPath has its own, because it takes the
// value form of runSetPath and skips the by-value parameter test.
constexpr PathName kPathNames[] = {
    {"get_path", poGetPath},         {"GetPath", poGetPath},
    {"exists_path", poExistsPath},   {"ExistsPath", poExistsPath},
    {"delete_path", poDeletePath},   {"DeletePath", poDeletePath},
    {"set_path", poSetPath},         {"SetPath", poSetPath},
    {"ValueSetPath", poValueSetPath}, {"ValueList", poValueList},
    {"ValueDict", poValueDict},      {"ValuePush", poValuePush},
    {"ValueCOWCopies", poCowCopies}, {"ValueCOWReset", poCowReset},
    {"MakeCollection", poMakeCollection},
};

// Evaluated arguments [from, to) of a call; short lists stay on the stack.
class ArgValues {
 public:
  // Evaluates in index order. A range with to at or below from is empty, so a call without
  // arguments, which asks for [1, 0), evaluates nothing. The vector gets its full size before its
  // address is taken, which keeps p_ valid.
  ArgValues(Interp& in, Node* call, size_t from, size_t to) {
    n_ = to > from ? to - from : 0;
    if (n_ > kInline) {
      big_.resize(n_);
      p_ = big_.data();
    }
    for (size_t i = 0; i < n_; ++i) evalExpr(in, builtinArg(call, from + i), p_[i]);
  }
  const AwkValue* data() const noexcept { return p_; }
  AwkValue* data() noexcept { return p_; }
  size_t size() const noexcept { return n_; }

 private:
  // Six values fit inline: a get_path call with a root and six keys needs no heap storage for the
  // list, while a seventh key moves the whole list to the vector.
  static constexpr size_t kInline = 6;
  AwkValue small_[kInline];
  std::vector<AwkValue> big_;
  // May point into this very object, so use an instance where it was built; a member-wise copy
  // would still point at the source's storage.
  AwkValue* p_ = small_;
  size_t n_ = 0;
};

AwkValue argValue(Interp& in, Node* call, size_t i) {
  AwkValue v;
  evalExpr(in, builtinArg(call, i), v);
  return v;
}

// get_path, exists_path, delete_path: keys first, then the root.
void runReadPath(Interp& in, Node* call, PathOp op, AwkValue& result) {
  size_t argc = call->callArgs().size();
  // A root and one key: the key is passed directly, without building an argument list.
  if (argc == 2) {
    AwkValue key = argValue(in, call, 1);
    AwkValue root = argValue(in, call, 0);
    switch (op) {
      case poGetPath: result = awkGetPath1(root, key); return;
      case poExistsPath: result = awkExistsPath1(root, key); return;
      default: result = awkDeletePath1(root, key); return;
    }
  }
  // With the root alone the range [1, 1) is empty, and the routine is called with zero keys.
  ArgValues keys(in, call, 1, argc);
  AwkValue root = argValue(in, call, 0);
  switch (op) {
    case poGetPath: result = awkGetPath(root, keys.data(), keys.size()); return;
    case poExistsPath: result = awkExistsPath(root, keys.data(), keys.size()); return;
    default: result = awkDeletePath(root, keys.data(), keys.size()); return;
  }
}

// The root argument names an inout or copy parameter of the current function.
bool rootIsByValueParam(Interp& in, Node* root) {
  // Anything but a plain variable fails the test, and so does code that runs outside a function,
  // where there is no frame.
  if (!root || root->kind() != nkVar || in.frames.empty()) return false;
  Node* fn = in.frames.back().fn;
  if (!fn || fn->kind() != nkFunctionDef) return false;
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    // The first parameter with the variable's name decides; a parameter of another mode, or a name
    // that is no parameter, gives false.
    if (params[i] != root->varName()) continue;
    uint8_t m = paramModeAt(fn, int64_t(i));
    return m == pmInout || m == pmCopy;
  }
  return false;
}

// The last argument is the new value and those between it and the root are keys. With four
// arguments last is 3, so the keys are arguments 1 and 2 and the value is argument 3.
void runSetPath(Interp& in, Node* call, bool valueForm, AwkValue& result) {
  size_t argc = call->callArgs().size();
  size_t last = argc == 0 ? 0 : argc - 1;
  ArgValues keys(in, call, 1, last);
  AwkValue root = argValue(in, call, 0);
  if (valueForm) {
    AwkValue v = argValue(in, call, last);
    result = awkValueSetPath(root, keys.data(), keys.size(), v);
    return;
  }
  Node* rootNode = builtinArg(call, 0);
  // The routine's result is the new root. It must be assigned back to the variable, or the
  // parameter would keep its old value; the same root is also the result of the call.
  if (rootIsByValueParam(in, rootNode)) {
    AwkValue v = argValue(in, call, last);
    result = awkIntentSetPath(root, keys.data(), keys.size(), v);
    assignLvalue(in, rootNode, result);
    return;
  }
  AwkValue v = argValue(in, call, last);
  result = awkSetPath(root, keys.data(), keys.size(), v);
}

// An odd count throws before any argument is evaluated. With four arguments, 0 and 2 become keys
// and 1 and 3 their values, each key evaluated just before its value.
void runValueDict(Interp& in, Node* call, AwkValue& result) {
  size_t argc = call->callArgs().size();
  if (argc % 2 != 0) throw ValueError("ombrix: ValueDict expects key/value pairs");
  std::vector<AwkValue> keys, vals;
  keys.reserve(argc / 2);
  vals.reserve(argc / 2);
  for (size_t i = 0; i < argc; i += 2) {
    keys.push_back(argValue(in, call, i));
    vals.push_back(argValue(in, call, i + 1));
  }
  result = awkValueDict(keys.data(), keys.size(), vals.data(), vals.size());
}

}  // namespace

// Accepts any position: a null function, a negative index or one past the end of the mode list
// gives pmDefault, so the list may be shorter than the parameter list.
uint8_t paramModeAt(const Node* fn, int64_t pos) {
  if (!fn || pos < 0) return pmDefault;
  const std::vector<ParamMode>& modes = fn->fnParamModes();
  return size_t(pos) < modes.size() ? uint8_t(modes[size_t(pos)]) : uint8_t(pmDefault);
}

int32_t pathBuiltinOp(std::string_view name) {
  for (const PathName& p : kPathNames)
    if (p.name == name) return p.op;
  return -1;
}

// op must come from pathBuiltinOp and be non-negative; a number that matches no case leaves the
// result untouched.
void runPathBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  switch (PathOp(op)) {
    case poGetPath:
    case poExistsPath:
    case poDeletePath: runReadPath(in, call, PathOp(op), result); return;
    case poSetPath: runSetPath(in, call, false, result); return;
    case poValueSetPath: runSetPath(in, call, true, result); return;
    case poValueList: {
      ArgValues vals(in, call, 0, call->callArgs().size());
      result = awkValueList(vals.data(), vals.size());
      return;
    }
    case poValueDict: runValueDict(in, call, result); return;
    case poValuePush: {
      AwkValue list = argValue(in, call, 0);
      // The list is already in a local, which fixes the order: list first, then the new element.
      result = awkValuePush(list, argValue(in, call, 1));
      return;
    }
    case poCowCopies: result = awkValueCowCopies(); return;
    case poCowReset:
      valueCowCopiesReset();
      setNumValue(result, 0);
      return;
    case poMakeCollection: {
      // Evaluates positions 0 to 6 whatever the call's argument count, because the routine takes
      // exactly seven values.
      ArgValues a(in, call, 0, 7);
      result = awkMakeCollection(a.data()[0], a.data()[1], a.data()[2], a.data()[3], a.data()[4],
                                 a.data()[5], a.data()[6]);
      return;
    }
  }
}

// The struct family is asked first, so a name it handles does not reach the path table.
bool callBuiltinStructPath(Interp& in, Node* call, AwkValue& result) {
  if (callBuiltinStruct(in, call, result)) return true;
  int32_t op = pathBuiltinOp(call->callName());
  if (op < 0) return false;
  runPathBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
