// The dispatcher of built-in calls: the integer `int`, the typed conversions,
// the parameter-intent helpers, `str`, `bool` and compile-time `parse` are
// served here; every other name is offered to the families in their fixed
// order. Which step serves a call site is decided on its first call and kept
// in a per-thread table keyed by the call node, so later calls of the same
// site compare no names. A family whose runtime is not part of this build
// claims its names and fails with a clear message.
#include "interp/builtins/builtin_dispatch.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "interp/builtins/builtin_rows.hpp"
#include "interp/builtins/builtins_bignum.hpp"
#include "interp/builtins/builtins_bytes.hpp"
#include "interp/builtins/builtins_coll.hpp"
#include "interp/builtins/builtins_crypto.hpp"
#include "interp/builtins/builtins_fsio.hpp"
#include "interp/builtins/builtins_net.hpp"
#include "interp/builtins/builtins_os.hpp"
#include "interp/builtins/builtins_path.hpp"
#include "interp/builtins/builtins_tasks.hpp"
#include "interp/builtins/builtins_tempdb.hpp"
#include "interp/builtins/builtins_text.hpp"
#include "interp/builtins/builtins_vec.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/index_result.hpp"
#include "interp/eval/list_inplace.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/native_int.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

bool isTypedConversion(std::string_view n) {
  static constexpr std::string_view kNames[] = {"i8",   "i16", "i32", "i64",  "int",
                                                "u8",   "u16", "u32", "u64",  "uint",
                                                "byte", "f32", "f64", "float"};
  for (std::string_view k : kNames)
    if (k == n) return true;
  return false;
}

// int(x) of an integer expression, in int64 without a float round trip.
int64_t intOfIntExpr(Interp& in, Node* call) {
  RemByZeroShield shield(in);
  if (Node* div = matchIntOfDiv(call)) {
    int64_t a = evalInt(in, div->binL().get());
    int64_t b = evalInt(in, div->binR().get());
    if (b == 0 || (a == INT64_MIN && b == -1)) return saturateToInt(double(a) / double(b));
    return a / b;
  }
  return evalInt(in, call->callArgs()[0].get());
}

// The first three families claim their names by name alone and run at once;
// their index in this table is what a route remembers.
const BuiltinFamily kFastFamilies[] = {callBuiltinFastNum, callBuiltinStrFast, callBuiltinClassic};

// What serves a call site.
enum RouteKind : uint8_t {
  rkUnresolved = 0,
  rkTypedConv,  // op: 1 for `int` (its integer form comes first)
  rkIntentCopy,
  rkIntentSetPath,
  rkStr,
  rkBool,
  rkBytes,
  rkParse,
  rkFast,        // op: index in kFastFamilies
  rkColl,        // op: collBuiltinOp
  rkStructPath,  // op: pathBuiltinOp, or -1 for the struct names
  rkVec,         // op: vecBuiltinOp
  rkCrypto,      // op: cryptoBuiltinOp
  rkBigNum,      // op: bigNumBuiltinOp
  rkOs,          // op: osBuiltinOp
  rkFsIo,        // op: fsIoBuiltinOp
  rkTempDb,      // op: tempDbBuiltinOp
  rkText,        // op: textBuiltinOp (JSON, _str_, _utf8_, dk_native_io_)
  rkNet,         // op: netBuiltinOp (TCP, Unix, reactor, HTTP, UDP, TLS)
  rkTasks,       // op: tasksBuiltinOp (actors, futures, channels, coprocesses)
};

struct BuiltinRoute {
  RouteKind kind = rkUnresolved;
  bool inPlace = false;  // a name the in-place List path may answer
  int32_t op = 0;
};

// Direct-mapped by node address. An entry holds its node, so the address
// cannot be reused by another call while cached; the name's address, length
// and first eight bytes guard against a node renamed or refilled in place.
struct RouteCache {
  static constexpr size_t kSize = 1024;
  struct Entry {
    NodeRef node;
    const std::string* name = nullptr;
    size_t nameLen = 0;
    uint64_t namePrefix = 0;
    BuiltinRoute route;
  };
  Entry entries[kSize];
};

uint64_t namePrefixOf(const std::string& name) noexcept {
  uint64_t w = 0;
  std::memcpy(&w, name.data(), name.size() < 8 ? name.size() : 8);
  return w;
}

// On the heap, made on first use: as a thread_local object its 40 KiB would
// be zeroed at every thread's start, the main one included. The pointer read
// on every call is a plain thread_local (no initialisation guard); its owner
// is touched only when the cache is made.
[[gnu::noinline]] RouteCache& makeRouteCache(RouteCache*& slot) {
  thread_local std::unique_ptr<RouteCache> owner;
  owner = std::make_unique<RouteCache>();
  slot = owner.get();
  return *slot;
}

RouteCache& routeCache() {
  thread_local RouteCache* cache = nullptr;
  if (cache) [[likely]]
    return *cache;
  return makeRouteCache(cache);
}

size_t routeSlot(const Node* call) noexcept {
  uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(call)) >> 4;
  x *= 0x9E3779B97F4A7C15ull;
  return size_t(x >> 54) & (RouteCache::kSize - 1);
}

bool isInPlaceName(std::string_view n) {
  return n == "length" || n == "Length" || n == "get_path" || n == "GetPath" || n == "set_path" ||
         n == "SetPath" || n == "enqueue" || n == "Enqueue";
}

// The route of a name, for the steps that decide by name alone; rkUnresolved
// for the byte-string and fast families, which are asked by running them.
BuiltinRoute routeByName(std::string_view name) {
  BuiltinRoute r;
  r.inPlace = isInPlaceName(name);
  if (name == "__intent_copy") {
    r.kind = rkIntentCopy;
  } else if (name == "__intent_set_path") {
    r.kind = rkIntentSetPath;
  } else if (isTypedConversion(name)) {
    r.kind = rkTypedConv;
    r.op = name == "int" ? 1 : 0;
  } else if (name == "str") {
    r.kind = rkStr;
  } else if (name == "bool") {
    r.kind = rkBool;
  } else if (name == "parse") {
    r.kind = rkParse;
  }
  return r;
}

void runParse(Interp& in, Node* call, AwkValue& out) {
  if (!in.comptimeMode)
    throw ValueError("parse() is only available at compile time (inside a comptime/macro)");
  size_t argc = call->callArgs().size();
  if (argc != 1)
    throw ValueError("parse() expects exactly 1 argument, got " + std::to_string(argc));
  if (!in.ctParseHook.fn) throw ValueError("parse() hook not initialized");
  AwkValue v = builtinArgValue(in, call, 0);
  NodeRef tree = in.ctParseHook(toStr(v).view());
  if (!tree) throw ValueError("parse() produced no tree");
  out = newAwkValueBox(tree.get(), vekAst, flagIsStr | flagClassified);
}

// Runs a resolved route; false only for a fast or byte-string family that
// declined after all (then the caller resolves again).
bool runRoute(Interp& in, Node* call, const BuiltinRoute& r, AwkValue& out) {
  switch (r.kind) {
    case rkTypedConv: {
      if (r.op == 1 && call->callArgs().size() == 1 && isIntExpr(in, call)) {
        int64_t q = intOfIntExpr(in, call);
        if (Node* d = q == 0 ? matchIntZeroSignSource(call) : nullptr)
          setNumValue(out, intZeroFromSource(in, call, d));
        else
          setIntValue(out, q);
        return true;
      }
      if (r.op == 1 && call->callArgs().size() == 1) {
        int64_t q = 0;
        double f = 0;
        RunDivisorQuotient k = intOfRunDivisor(in, call, q, f);
        if (k == rdqExact) setIntValue(out, q);
        if (k == rdqFloat) setNumValue(out, ombrixCoerceNumeric("int", f));
        if (k != rdqNone) return true;
      }
      if (isU64TypeName(call->callName())) {
        AwkValue v;
        if (Node* a = builtinArg(call, 0)) evalExpr(in, a, v);
        out = ombrixCoerceValue(call->callName(), v);
        return true;
      }
      // An integer text keeps its digits past 2^53 (`int` stays the AWK
      // built-in, which converts the number).
      if (r.op == 0 && call->callName() == "i64") {
        AwkValue v;
        if (Node* a = builtinArg(call, 0)) evalExpr(in, a, v);
        out = convertToI64Value(v);
        return true;
      }
      double x = evalNum(in, builtinArg(call, 0));
      setNumValue(out, ombrixCoerceNumeric(call->callName(), x));
      return true;
    }
    case rkIntentCopy: {
      AwkValue v = builtinArgValue(in, call, 0);
      out = awkIntentCopy(v, in.dialect == dlDorrik || in.dialect == dlDorrikin);
      return true;
    }
    case rkIntentSetPath:
      runIntentSetPath(in, call, out);
      return true;
    case rkStr:
      // The text concatenation makes: CONVFMT for a fraction.
      out = newAwkValue(valueToStrFmt(builtinArgValue(in, call, 0), in.awkCONVFMT.view()));
      return true;
    case rkBool:
      setNumValue(out, toAwkBool(builtinArgValue(in, call, 0)) ? 1.0 : 0.0);
      return true;
    case rkBytes:
      return callBuiltinBytes(in, call, out);
    case rkParse:
      runParse(in, call, out);
      return true;
    case rkFast:
      return kFastFamilies[r.op](in, call, out);
    case rkColl:
      runCollBuiltin(in, call, r.op, out);
      return true;
    case rkStructPath:
      if (r.op < 0) return callBuiltinStructPath(in, call, out);
      runPathBuiltin(in, call, r.op, out);
      return true;
    case rkVec:
      runVecBuiltin(in, call, r.op, out);
      return true;
    case rkCrypto:
      runCryptoBuiltin(in, call, r.op, out);
      return true;
    case rkBigNum:
      runBigNumBuiltin(in, call, r.op, out);
      return true;
    case rkOs:
      runOsBuiltin(in, call, r.op, out);
      return true;
    case rkFsIo:
      runFsIoBuiltin(in, call, r.op, out);
      return true;
    case rkTempDb:
      runTempDbBuiltin(in, call, r.op, out);
      return true;
    case rkText:
      runTextBuiltin(in, call, r.op, out);
      return true;
    case rkNet:
      runNetBuiltin(in, call, r.op, out);
      return true;
    case rkTasks:
      runTasksBuiltin(in, call, r.op, out);
      return true;
    case rkUnresolved:
      break;
  }
  return false;
}

// First call of a site: the steps in their fixed order; the step that
// serves the call is recorded in r (the fast and byte-string families are
// recorded when they claim the call they just ran).
void resolveAndRun(Interp& in, Node* call, BuiltinRoute& r, AwkValue& out) {
  const std::string& name = call->callName();
  r = routeByName(name);
  if (r.kind != rkUnresolved) {
    runRoute(in, call, r, out);
    return;
  }
  if (callBuiltinBytes(in, call, out)) {
    r.kind = rkBytes;
    return;
  }
  for (size_t k = 0; k < std::size(kFastFamilies); ++k) {
    AwkValue slot;
    if (kFastFamilies[k](in, call, slot)) {
      r.kind = rkFast;
      r.op = int32_t(k);
      out = std::move(slot);
      return;
    }
  }
  int32_t op = collBuiltinOp(name);
  if (op >= 0) {
    r.kind = rkColl;
    r.op = op;
  } else if ((op = osBuiltinOp(name)) >= 0) {
    r.kind = rkOs;
    r.op = op;
  } else if ((op = fsIoBuiltinOp(name)) >= 0) {
    r.kind = rkFsIo;
    r.op = op;
  } else if ((op = textBuiltinOp(name)) >= 0) {
    r.kind = rkText;
    r.op = op;
  } else if ((op = netBuiltinOp(name)) >= 0) {
    r.kind = rkNet;
    r.op = op;
  } else if ((op = tasksBuiltinOp(name)) >= 0) {
    r.kind = rkTasks;
    r.op = op;
  } else if ((op = pathBuiltinOp(name)) >= 0) {
    r.kind = rkStructPath;
    r.op = op;
  } else {
    AwkValue slot;
    if (callBuiltinStructPath(in, call, slot)) {
      r.kind = rkStructPath;
      r.op = -1;
      out = std::move(slot);
      return;
    }
    // Families 11 (cryptography) and 12 (big numbers), then family 13: the
    // Vec names, then the rest.
    if ((op = cryptoBuiltinOp(name)) >= 0) {
      r.kind = rkCrypto;
      r.op = op;
    } else if ((op = bigNumBuiltinOp(name)) >= 0) {
      r.kind = rkBigNum;
      r.op = op;
    } else if ((op = vecBuiltinOp(name)) >= 0) {
      r.kind = rkVec;
      r.op = op;
    } else if ((op = tempDbBuiltinOp(name)) >= 0) {
      r.kind = rkTempDb;
      r.op = op;
    } else {
      r = BuiltinRoute();
      throw ValueError("unknown builtin '" + name + "' at line " + std::to_string(call->line));
    }
  }
  runRoute(in, call, r, out);
}

}  // namespace

Node* builtinArg(Node* call, size_t i) {
  const NodeList& args = call->callArgs();
  if (i < args.size()) return args[i].get();
  if (args.empty()) throw ValueError("index out of bounds, the container is empty");
  throw ValueError("index " + std::to_string(i) + " not in 0 .. " +
                   std::to_string(args.size() - 1));
}

AwkValue applyToArgs(Interp& in, Node* call, ValueOp1 f) { return f(builtinArgValue(in, call, 0)); }

AwkValue applyToArgs(Interp& in, Node* call, ValueOp2 f) {
  AwkValue a = builtinArgValue(in, call, 0);
  return f(a, builtinArgValue(in, call, 1));
}

AwkValue applyToArgs(Interp& in, Node* call, ValueOp3 f) {
  AwkValue a = builtinArgValue(in, call, 0);
  AwkValue b = builtinArgValue(in, call, 1);
  return f(a, b, builtinArgValue(in, call, 2));
}

void runServiceRow(Interp& in, Node* call, const ServiceRow& r, AwkValue& result) {
  if (r.nreq == r.arity) {
    switch (r.arity) {
      case 0:
        result = r.f0();
        return;
      case 1:
        result = applyToArgs(in, call, r.f1);
        return;
      case 2:
        result = applyToArgs(in, call, r.f2);
        return;
      case 3:
        result = applyToArgs(in, call, r.f3);
        return;
      default:
        break;
    }
  }
  // The optional arguments are settled first (evaluated, or given their
  // default), then the required ones, each group left to right.
  AwkValue a[kServiceMaxArity];
  const size_t argc = call->callArgs().size();
  for (size_t i = size_t(r.nreq); i < size_t(r.arity); ++i)
    a[i] = i < argc ? builtinArgValue(in, call, i) : newAwkValueNum(r.defs[i - size_t(r.nreq)]);
  for (size_t i = 0; i < size_t(r.nreq); ++i) a[i] = builtinArgValue(in, call, i);
  result = applyServiceRow(r, a);
}

double forceNum(AwkValue& v) {
  if (v.extKind == vekRegex) {
    v.numVal = 0;
    v.flags |= flagNumValid;
    return 0;
  }
  if (v.flags & flagNumValid) return v.numVal;
  if (v.flags & flagStrValid) {
    v.numVal = awkParseFloat(v.strVal.view());
    v.flags |= flagNumValid;
    return v.numVal;
  }
  if (v.extKind == vekBytes && v.extRef) {
    v.numVal = awkParseFloat(toStr(v).view());
    v.flags |= flagNumValid;
    return v.numVal;
  }
  return 0;
}

AwkValue callBuiltin(Interp& in, Node* call) {
  AwkValue out;
  // A subscript written after a call or a parenthesised expression.
  if (isSubscriptedResult(call)) {
    evalSubscriptedResult(in, call, out);
    return out;
  }
  RouteCache::Entry& e = routeCache().entries[routeSlot(call)];
  const std::string& name = call->callName();
  uint64_t prefix = namePrefixOf(name);
  if (e.node.get() != call || e.name != &name || e.nameLen != name.size() ||
      e.namePrefix != prefix) {
    e.node = NodeRef(call);
    e.name = &name;
    e.nameLen = name.size();
    e.namePrefix = prefix;
    e.route = BuiltinRoute();
    e.route.inPlace = isInPlaceName(name);
  }
  // A copy: the arguments may run other calls that take the entry over.
  BuiltinRoute cached = e.route;
  if (cached.inPlace && callCollInPlace(in, call, out)) return out;
  if (cached.kind != rkUnresolved && runRoute(in, call, cached, out)) return out;
  BuiltinRoute r;
  resolveAndRun(in, call, r, out);
  RouteCache::Entry& again = routeCache().entries[routeSlot(call)];
  if (again.node.get() == call) again.route = r;
  return out;
}

}  // namespace ombrix
