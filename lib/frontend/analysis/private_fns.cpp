// File-private functions of one name in several files: the definitions of
// all but the last file, and that file's references to them, take a name
// of their own before anything registers functions by name.
#include "frontend/analysis/private_fns.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kSuffix = "__of_";
constexpr size_t kHashDigits = 16;

std::function<std::string(const Node*)> gFileOf;

std::string writtenFile(const Node* n) { return gFileOf ? gFileOf(n) : n->srcFile; }

// Names beginning "__" are the front end's own (dispatchers, lowered
// helpers): other passes find them by name.
bool isFilePrivate(const Node* def) {
  const std::string& name = def->fnName();
  return !name.empty() && name[0] == '_' && name.rfind("__", 0) != 0 && !def->exported() &&
         !def->fnWasmExport();
}

std::string fileKey(std::string_view name, std::string_view file) {
  std::string key(name);
  key += '\x1F';
  key += file;
  return key;
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string filePrivateName(std::string_view name, std::string_view file) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : file) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[kHashDigits + 1];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  std::string out(name);
  out += kSuffix;
  out += hex;
  return out;
}

bool stripFilePrivateSuffix(std::string_view& name) {
  const size_t tail = kSuffix.size() + kHashDigits;
  if (name.size() <= tail) return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (!end.starts_with(kSuffix) ||
      !std::all_of(end.begin() + kSuffix.size(), end.end(), isLowerHex))
    return false;
  name = name.substr(0, name.size() - tail);
  return true;
}

WrittenFilesScope::WrittenFilesScope(std::function<std::string(const Node*)> fileOf)
    : saved_(std::exchange(gFileOf, std::move(fileOf))) {}

WrittenFilesScope::~WrittenFilesScope() { gFileOf = std::move(saved_); }

void separateFilePrivateFunctions(Node* program) {
  if (!program || program->kind() != nkProgram) return;
  const NodeList& items = program->items();
  // Per private name the files defining one, in program order, and the
  // file of the name's last definition (empty when that one is no private
  // function of a file): calls from elsewhere reach the last.
  std::unordered_map<std::string, std::vector<std::string>> files;
  std::unordered_map<std::string, std::string> lastFile;
  for (const NodeRef& item : items) {
    if (!item || item->kind() != nkFunctionDef) continue;
    std::string file = isFilePrivate(item.get()) ? writtenFile(item.get()) : std::string();
    if (!file.empty()) {
      std::vector<std::string>& list = files[item->fnName()];
      if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
    }
    lastFile[item->fnName()] = std::move(file);
  }
  std::unordered_set<std::string> shared;
  std::unordered_map<std::string, std::string> renamed;  // name 0x1F file -> own name
  for (const auto& [name, list] : files) {
    if (list.size() < 2) continue;
    shared.insert(name);
    for (const std::string& f : list)
      if (f != lastFile[name]) renamed.emplace(fileKey(name, f), filePrivateName(name, f));
  }
  if (renamed.empty()) return;
  // A call or value of no file reaches the last definition, as the
  // interpreter binds calls; a hatch carries no file and is its item's.
  auto ownName = [&](const std::string& name, const Node* n,
                     const std::string& itemFile) -> const std::string* {
    if (!shared.count(name)) return nullptr;
    const std::string file = n->kind() == nkHatch ? itemFile : writtenFile(n);
    auto it = renamed.find(fileKey(name, file));
    return it == renamed.end() ? nullptr : &it->second;
  };
  for (const NodeRef& item : items) {
    if (!item) continue;
    const std::string itemFile = writtenFile(item.get());
    const bool isFn = item->kind() == nkFunctionDef;
    if (isFn && isFilePrivate(item.get()))
      if (const std::string* own = ownName(item->fnName(), item.get(), itemFile))
        item->fnName() = *own;
    walkPreOrder(item.get(), [&](Node* n) {
      switch (n->kind()) {
        case nkQuote:
          return false;  // code as data keeps the names it was written with
        case nkCall:
          if (n->callIsBuiltin()) break;
          if (const std::string* own = ownName(n->callName(), n, itemFile)) {
            n->callName() = *own;
            n->callTarget() = nullptr;  // a cache, found again by name
          }
          break;
        case nkVar: {
          const std::string& v = n->varName();
          if (isFn && std::find(item->fnParams().begin(), item->fnParams().end(), v) !=
                          item->fnParams().end())
            break;
          if (const std::string* own = ownName(v, n, itemFile)) n->varName() = *own;
          break;
        }
        case nkHatch:
          if (!n->hatchIsFn()) break;
          if (const std::string* own = ownName(n->hatchNs(), n, itemFile)) n->hatchNs() = *own;
          break;
        default:
          break;
      }
      return true;
    });
  }
}

}  // namespace ombrix
