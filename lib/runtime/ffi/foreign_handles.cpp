// The process-wide handle tables: per type name a counter that only grows
// and a table from number to pointer. One lock serialises every operation,
// since handles are made and resolved from any thread.
#include "runtime/ffi/foreign_handles.hpp"

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The counter is kept apart from the live table so that erasing an entry doesn't free its number:
// a stale handle can't come to mean a newer object.
struct HandleType {
  int64_t counter = 0;
  std::unordered_map<int64_t, void*> live;
};

std::mutex gHandleLock;

// Allocated once and not destroyed, so handles can still be resolved or freed while static objects
// are being torn down. Callers hold gHandleLock while using the table.
std::unordered_map<std::string, HandleType>& handleTypes() {
  static auto* t = new std::unordered_map<std::string, HandleType>();
  return *t;
}

enum ParseResult { prOk, prExpected, prMalformed };

// Checks only the form of the text and touches no table, so it needs no lock. The split is at the
// last '#', which lets a type name contain one itself: "a#b#3" is number 3 of type "a#b".
ParseResult parseHandle(std::string_view typeName, std::string_view s, int64_t& n) {
  size_t hash = s.rfind('#');
  if (hash == std::string_view::npos || s.substr(0, hash) != typeName) return prExpected;
  std::string_view digits = s.substr(hash + 1);
  if (digits.empty()) return prMalformed;
  // from_chars would accept a leading minus sign, so this loop is what rejects "t#-1".
  for (char c : digits)
    if (c < '0' || c > '9') return prMalformed;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Digits beyond the int64 range end up here as malformed.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return prMalformed;
  return prOk;
}

// Numbers start at 1 for each type, so the first "sqlite3" handle reads "sqlite3#1". The same
// pointer registered twice gets two independent handles.
std::string newHandleText(std::string_view typeName, void* ptr) {
  std::lock_guard<std::mutex> g(gHandleLock);
  HandleType& t = handleTypes()[std::string(typeName)];
  // Tested before the increment, because overflowing a signed integer is undefined behaviour.
  if (t.counter == INT64_MAX) throw std::overflow_error("foreign handle counter overflow");
  if (t.live.empty()) t.live.reserve(32);
  int64_t n = ++t.counter;
  t.live[n] = ptr;
  return std::string(typeName) + "#" + std::to_string(n);
}

// found is reported separately because a null pointer may itself be registered; a null result
// alone doesn't mean the handle is unknown.
void* resolveText(std::string_view typeName, std::string_view s, bool& found) {
  found = false;
  int64_t n = 0;
  if (parseHandle(typeName, s, n) != prOk) return nullptr;
  std::lock_guard<std::mutex> g(gHandleLock);
  auto& types = handleTypes();
  auto t = types.find(std::string(typeName));
  if (t == types.end()) return nullptr;
  auto e = t->second.live.find(n);
  if (e == t->second.live.end()) return nullptr;
  found = true;
  return e->second;
}

}  // namespace

AwkValue ffiNewHandle(std::string_view typeName, void* ptr) {
  return newAwkValue(std::string_view(newHandleText(typeName, ptr)));
}

void* ffiResolveHandle(std::string_view typeName, const AwkValue& handle) {
  Str text = toStr(handle);
  std::string_view s = text.view();
  const std::string t(typeName);
  int64_t n = 0;
  // Parsed here first only to choose the message; resolveText parses again and adds the lookup,
  // which fails for a number that was freed or not handed out.
  switch (parseHandle(typeName, s, n)) {
    case prExpected:
      throw AwkFfiError("expected a '" + t + "' handle, got '" + std::string(s) + "'");
    case prMalformed:
      throw AwkFfiError("malformed '" + t + "' handle '" + std::string(s) + "'");
    case prOk:
      break;
  }
  bool found = false;
  void* p = resolveText(typeName, s, found);
  if (!found) throw AwkFfiError("unknown '" + t + "' handle '" + std::string(s) + "'");
  return p;
}

// Text of another type, a malformed one or a handle already freed is ignored, so freeing twice
// does nothing the second time.
void ffiFreeHandle(std::string_view typeName, const AwkValue& handle) noexcept {
  try {
    Str text = toStr(handle);
    int64_t n = 0;
    if (parseHandle(typeName, text.view(), n) != prOk) return;
    std::lock_guard<std::mutex> g(gHandleLock);
    auto& types = handleTypes();
    auto t = types.find(std::string(typeName));
    if (t != types.end()) t->second.live.erase(n);
  } catch (...) {
    // Freeing never fails.
  }
}

}  // namespace ombrix
