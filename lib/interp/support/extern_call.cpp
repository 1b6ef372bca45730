// The interpreter's road to C: the symbol is found once (the running
// program, a declared library or the declaration's own candidate files) and
// cached by the extern's name; every call then marshals into fixed slots.
#include "interp/support/extern_call.hpp"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "frontend/tree/node.hpp"
#include "runtime/ffi/coupler_client.hpp"
#include "runtime/ffi/ffi_call.hpp"
#include "runtime/ffi/foreign_handles.hpp"
#include "runtime/ffi/lib_loader.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Carries one extern call from interpreter values to C and back. callExtern checks the argument
// count and resets outs, then takes one of two routes: callThroughCoupler when externUseCoupler is
// set and the declaration is xkDynlib, otherwise a direct call. The direct route gets its address
// from resolveExternSymbol, fills the slot arrays, and hands the raw result to retValue. Both
// routes fill outs by parameter index before they set result.
bool externUseCoupler = false;

namespace {

// Held for the whole of resolveExternSymbol, library loading included, so two threads cannot
// resolve the same extern at once.
std::mutex gExternLock;

// Allocated once and never freed, so no static destructor can take the table away during exit. Use
// it only with gExternLock held.
std::unordered_map<std::string, void*>& externSymCache() {
  static auto* c = new std::unordered_map<std::string, void*>();
  return *c;
}

[[noreturn]] void exitWith(const std::string& line) {
  writeStderrQuiet(line + "\n");
  ombrixExitProcess(1);
}

bool truthOf(const AwkValue& v) {
  double x = toNum(v);
  return x != 0 || std::isnan(x);
}

// Shortest text that reads back as the same double, always recognisable as a float: 3 becomes
// "3.0", while 1e+30 already has an exponent and stays as it is.
std::string doubleText(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

double parseReplyFloat(const std::string& text) {
  double x = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars accepts a leading minus but no plus.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, x);
  // The whole text must be one number in range: "1.5x" and "1e999" both throw.
  if (text.empty() || r.ec != std::errc() || r.ptr != e) throw ValueError("invalid float: " + text);
  return x;
}

const std::string& replyField(const std::vector<std::string>& reply, size_t i) {
  if (i >= reply.size()) throw std::out_of_range("coupler reply has no field " + std::to_string(i));
  return reply[i];
}

void callThroughCoupler(Node* decl, const AwkValue* args, std::vector<AwkValue>& outs,
                        AwkValue& result) {
  const auto& params = decl->extParamTypes();
  const std::string& name = decl->extAwkName();
  std::vector<std::string> texts;
  for (size_t i = 0; i < params.size(); ++i) {
    switch (params[i].kind) {
      case etVoid:
      // These kinds send no text, so texts can be shorter than params. With (cint, outhandle,
      // cstring) two texts go out, and the handle comes back for outs[1].
      case etOutHandle:
        break;
      case etCInt:
        texts.push_back(std::to_string(toCInt(toNum(args[i]))));
        break;
      case etCDouble:
        texts.push_back(doubleText(toNum(args[i])));
        break;
      case etBool:
        texts.push_back(truthOf(args[i]) ? "1" : "0");
        break;
      default:
        texts.push_back(std::string(toStr(args[i]).view()));
        break;
    }
  }
  std::vector<std::string> reply = couplerCall(name, texts);
  // Field 0 belongs to the return value, so out handles are read from field 1 on, in parameter
  // order.
  size_t next = 1;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].kind == etOutHandle) outs[i] = newAwkValue(replyField(reply, next++));
  switch (decl->extRetType().kind) {
    case etVoid:
      result = newAwkValue("");
      return;
    case etOutHandle:
      throw ExternError("extern '" + name + "' cannot return outhandle");
    case etCString:
    case etHandle:
      result = newAwkValue(replyField(reply, 0));
      return;
    default:
      result = newAwkValueNum(parseReplyFloat(replyField(reply, 0)));
      return;
  }
}

void retValue(Node* decl, int64_t raw, AwkValue& result, double rawDouble) {
  const ExternTypeSpec& ret = decl->extRetType();
  switch (ret.kind) {
    case etVoid:
      result = newAwkValue("");
      return;
    case etCInt:
      // Only the low 32 bits hold a C int; the cast restores its sign, so a raw 0xFFFFFFFF gives
      // -1.
      result = newAwkValueNum(double(int32_t(uint32_t(uint64_t(raw)))));
      return;
    case etCDouble:
      result = newAwkValueNum(rawDouble);
      return;
    case etCString: {
      const char* s = reinterpret_cast<const char*>(raw);
      // A null return becomes the empty string, since building a view from a null pointer is
      // undefined.
      result = newAwkValue(s != nullptr ? std::string_view(s) : std::string_view());
      return;
    }
    case etBool:
      // Only the low byte counts: a raw 0x100 is false.
      result = newAwkValueNum((raw & 0xff) != 0 ? 1.0 : 0.0);
      return;
    case etHandle:
      result = ffiNewHandle(ret.handleTag, reinterpret_cast<void*>(raw));
      return;
    case etOutHandle:
      throw ExternError("extern '" + decl->extAwkName() + "' cannot return outhandle");
  }
}

}  // namespace

int64_t toCInt(double x) noexcept { return ffiToCInt(x); }

// Splits "(a.so|b.so)" into its names in order; other text is a single candidate. Empty pieces are
// dropped, so "()" gives an empty list and resolveExternSymbol exits with its load message.
std::vector<std::string> externLibCandidates(const std::string& text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return {text};
  std::vector<std::string> out;
  std::string_view s(text.data() + 1, text.size() - 2);
  for (;;) {
    size_t bar = s.find('|');
    std::string_view piece = s.substr(0, bar);
    if (!piece.empty()) out.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    s.remove_prefix(bar + 1);
  }
  return out;
}

void* resolveExternSymbol(Node* decl) {
  std::lock_guard<std::mutex> g(gExternLock);
  const std::string& name = decl->extAwkName();
  auto& cache = externSymCache();
  // The key is the extern's own name, not the C symbol, so a hit returns before any library is
  // opened.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string& symbol = decl->extSymbol();
  void* lib = nullptr;
  if (decl->extKind() == xkDynlib && !decl->extLibName().empty()) {
    void* p = ombrixLibSym(decl->extLibName(), decl->extHeaderOrLib(), symbol);
    cache.emplace(name, p);
    return p;
  }
  if (decl->extKind() == xkDynlib) {
    for (const std::string& file : externLibCandidates(decl->extHeaderOrLib())) {
      // RTLD_NOW binds every symbol at load, so a library with unresolved functions fails here and
      // the next candidate is tried. The handle is never closed, because the cached address points
      // into it.
      lib = ::dlopen(file.c_str(), RTLD_NOW);
      if (lib != nullptr) break;
    }
    if (lib == nullptr) exitWith("could not load: " + decl->extHeaderOrLib());
  }
  void* p =
      decl->extKind() == xkDynlib ? ::dlsym(lib, symbol.c_str()) : hostHeaderSymbol(symbol.c_str());
  if (p == nullptr) exitWith("could not import: " + symbol);
  cache.emplace(name, p);
  return p;
}

void callExtern(Node* decl, int64_t argCount, const AwkValue* args, std::vector<AwkValue>& outs,
                AwkValue& result) {
  const auto& params = decl->extParamTypes();
  const std::string& name = decl->extAwkName();
  if (argCount != int64_t(params.size()))
    throw ExternError("extern '" + name + "' takes " + std::to_string(params.size()) +
                      " argument(s), got " + std::to_string(argCount));
  outs.assign(size_t(argCount), newAwkValue(""));
  // Externs of other kinds are called directly even in coupler mode.
  if (externUseCoupler && decl->extKind() == xkDynlib) {
    callThroughCoupler(decl, args, outs, result);
    return;
  }
  void* fn = resolveExternSymbol(decl);

  int64_t ints[kFfiIntSlots] = {};
  double dbls[kFfiDoubleSlots] = {};
  // The two classes are numbered separately: (cint, cdouble, cstring) fills ints[0], dbls[0] and
  // ints[1].
  int nInt = 0, nDbl = 0;
  // cstring texts live until the call returns; reserved so none moves.
  std::vector<std::string> keep;
  // A short string holds its characters inside the object, so a reallocation would leave pointers
  // already stored in ints dangling.
  keep.reserve(params.size());
  void* outSlots[kFfiIntSlots] = {};
  static const char kEmpty[] = "";
  for (size_t i = 0; i < params.size(); ++i) {
    const ExternTypeSpec& t = params[i];
    if (t.kind == etVoid) throw ExternError("extern '" + name + "': invalid parameter type");
    if (t.kind == etCDouble) {
      if (nDbl == kFfiDoubleSlots)
        throw ExternError("extern '" + name +
                          "': more than 8 cdouble parameters are not supported by --interp");
      dbls[nDbl++] = toNum(args[i]);
      continue;
    }
    if (nInt == kFfiIntSlots)
      throw ExternError("extern '" + name +
                        "': more than 6 integer-class parameters are not supported by --interp");
    switch (t.kind) {
      case etCInt:
        ints[nInt] = toCInt(toNum(args[i]));
        break;
      case etCString: {
        keep.emplace_back(toStr(args[i]).view());
        const std::string& v = keep.back();
        ints[nInt] = reinterpret_cast<int64_t>(v.empty() ? kEmpty : v.c_str());
        break;
      }
      case etBool:
        ints[nInt] = truthOf(args[i]) ? 1 : 0;
        break;
      case etHandle:
        ints[nInt] = reinterpret_cast<int64_t>(ffiResolveHandle(t.handleTag, args[i]));
        break;
      case etOutHandle:
        // The C function writes its handle through this address; a slot it leaves alone stays
        // null.
        ints[nInt] = reinterpret_cast<int64_t>(&outSlots[nInt]);
        break;
      default:
        break;
    }
    ++nInt;
  }
  int64_t raw = 0;
  double rawDouble = 0;
  ffiCallSlots(fn, ints, dbls, decl->extRetType().kind == etCDouble, raw, rawDouble);
  // Repeats the numbering of the fill loop, where every parameter but a cdouble took one integer
  // slot. For (cdouble, cint, outhandle) the handle is in outSlots[1] and goes to outs[2]. A
  // change to one loop's counting must be made in the other.
  int slot = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == etCDouble) continue;
    if (params[i].kind == etOutHandle) outs[i] = ffiNewHandle(params[i].handleTag, outSlots[slot]);
    ++slot;
  }
  // The texts in keep are still alive here, so a function that returns one of its own cstring
  // arguments is read correctly.
  retValue(decl, raw, result, rawDouble);
}

}  // namespace ombrix
