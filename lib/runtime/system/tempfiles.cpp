// The temporary-path registry (one list, newest first, guarded by a mutex so
// simultaneous changes from several threads cannot damage it) and the
// recursive removal that both remove and cleanup use.
#include "runtime/system/tempfiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/system/capability.hpp"
#include "runtime/value/value_number.hpp"

namespace {

// Creates, inspects and removes files and directories at paths the caller supplies, and remembers
// those to delete later. The C functions do the work and report failure as 0 or -1; the rtTempfile
// wrappers turn a value into a C string and the result back into a value. Creating a path does not
// register it: that takes a separate call. Removing one also drops its entry, and those below it,
// from the registry, whose nodes own their path strings.
struct TempNode {
  char* path;
  TempNode* next;
};

TempNode* gTempRegistry = nullptr;
std::mutex gTempMutex;

bool validPath(const char* p) { return p != nullptr && *p != '\0'; }

// The character after the prefix must end a path component: for root /tmp/a, /tmp/a/x counts and
// /tmp/ab does not. An equal prefix means path has at least rootLen characters, so path[rootLen]
// stays in bounds.
bool isUnder(const char* path, const char* root, size_t rootLen) {
  return std::strncmp(path, root, rootLen) == 0 && (path[rootLen] == '\0' || path[rootLen] == '/');
}

// Removes the tree at path; an explicit stack of open directories would be
// needed only for pathological depths, and the path length bounds the depth.
bool removeRecursive(const std::string& path) {
  struct stat st;
  // lstat, not stat: a symbolic link is itself unlinked, and what it points to stays.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  DIR* d = ::opendir(path.c_str());
  if (d != nullptr) {
    bool failed = false;
    for (;;) {
      // readdir returns null both at the end and on an error; only errno tells them apart, and the
      // recursion may have changed it.
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) {
        if (errno != 0) failed = true;
        break;
      }
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      try {
        std::string child = path + "/" + e->d_name;
        if (!removeRecursive(child)) failed = true;
      } catch (...) {
        // Caught here so that closedir still runs; the other entries are still tried.
        failed = true;
      }
    }
    ::closedir(d);
    if (failed) return false;
  }
  // Also reached when opendir failed: a directory that cannot be read still goes if it is empty.
  return ::rmdir(path.c_str()) == 0;
}

// Unlinks from *list every node equal to or below root; caller holds the lock.
void unregisterTree(TempNode** list, const char* root) {
  size_t len = std::strlen(root);
  // pp points at the link leading to the current node, so the head needs no special case. After an
  // unlink it stays put, since that link already holds the next node.
  for (TempNode** pp = list; *pp != nullptr;) {
    if (isUnder((*pp)->path, root, len)) {
      TempNode* dead = *pp;
      *pp = dead->next;
      std::free(dead->path);
      delete dead;
    } else {
      pp = &(*pp)->next;
    }
  }
}

}  // namespace

extern "C" int ombrix_tempfile_mkstemp(const char* path) {
  if (!validPath(path)) return 0;
  // O_EXCL makes a name that exists, even as a dangling symbolic link, a failure.
  int fd = ::open(path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

extern "C" int ombrix_tempfile_mkdtemp(const char* path) {
  if (!validPath(path)) return 0;
  return ::mkdir(path, 0700) == 0 ? 1 : 0;
}

extern "C" int ombrix_tempfile_get_mode(const char* path) {
  struct stat st;
  if (!validPath(path) || ::stat(path, &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

extern "C" int ombrix_tempfile_exists(const char* path) {
  struct stat st;
  return validPath(path) && ::stat(path, &st) == 0 ? 1 : 0;
}

extern "C" int ombrix_tempfile_register(const char* path) {
  if (!validPath(path)) return 0;
  std::lock_guard<std::mutex> lock(gTempMutex);
  // A path already listed counts as success; this keeps entries unique, so unregister can stop at
  // its first match.
  for (TempNode* n = gTempRegistry; n != nullptr; n = n->next)
    if (std::strcmp(n->path, path) == 0) return 1;
  char* copy = ::strdup(path);
  if (copy == nullptr) return 0;
  TempNode* node = new (std::nothrow) TempNode{copy, gTempRegistry};
  if (node == nullptr) {
    std::free(copy);
    return 0;
  }
  gTempRegistry = node;
  return 1;
}

extern "C" int ombrix_tempfile_unregister(const char* path) {
  if (!validPath(path)) return 0;
  std::lock_guard<std::mutex> lock(gTempMutex);
  for (TempNode** pp = &gTempRegistry; *pp != nullptr; pp = &(*pp)->next) {
    if (std::strcmp((*pp)->path, path) == 0) {
      TempNode* dead = *pp;
      *pp = dead->next;
      std::free(dead->path);
      delete dead;
      return 1;
    }
  }
  return 0;
}

extern "C" int ombrix_tempfile_remove(const char* path) {
  if (!validPath(path)) return 0;
  bool ok;
  try {
    ok = removeRecursive(path);
  } catch (...) {
    ok = false;
  }
  if (!ok) return 0;
  // Locked only after the removal, so a long one does not hold up other threads; a failed one
  // leaves the registry as it was.
  std::lock_guard<std::mutex> lock(gTempMutex);
  unregisterTree(&gTempRegistry, path);
  return 1;
}

extern "C" int ombrix_tempfile_cleanup_all(void) {
  std::unique_lock<std::mutex> lock(gTempMutex);
  TempNode* waiting = gTempRegistry;
  gTempRegistry = nullptr;
  TempNode* failed = nullptr;
  int count = 0;
  while (waiting != nullptr) {
    TempNode* n = waiting;
    // n is detached first, so unregisterTree below cannot free it while n->path serves as the
    // root.
    waiting = n->next;
    bool ok;
    try {
      ok = removeRecursive(n->path);
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      n->next = failed;
      failed = n;
      continue;
    }
    // Entries below a removed directory went with it; left waiting, they would fail at lstat and
    // be kept. They are not counted: with /t/a/x registered before /t/a, the directory comes first
    // and both go for a count of 1.
    unregisterTree(&waiting, n->path);
    std::free(n->path);
    delete n;
    count++;
  }
  // What could not be removed stays registered for a later call.
  gTempRegistry = failed;
  return count;
}

namespace ombrix {

namespace {

// The operations that create or remove files ask for the fs capability (and
// a narrowed grant's directories); the registry and status queries do not.
template <int (*F)(const char*), bool kTouchesFiles = false>
AwkValue onPath(const AwkValue& path) {
  Str s = toStr(path);
  std::string p(s.view());
  if (kTouchesFiles) capabilityRequirePath(capFs, "fs", p);
  // An embedded NUL would silently name a shorter path.
  if (p.find('\0') != std::string::npos)
    return newAwkValue(int64_t(F == ombrix_tempfile_get_mode ? -1 : 0));
  return newAwkValue(int64_t(F(p.c_str())));
}

}  // namespace

AwkValue rtTempfileMkstemp(const AwkValue& path) {
  return onPath<ombrix_tempfile_mkstemp, true>(path);
}
AwkValue rtTempfileMkdtemp(const AwkValue& path) {
  return onPath<ombrix_tempfile_mkdtemp, true>(path);
}
AwkValue rtTempfileRemove(const AwkValue& path) {
  return onPath<ombrix_tempfile_remove, true>(path);
}
AwkValue rtTempfileGetMode(const AwkValue& path) { return onPath<ombrix_tempfile_get_mode>(path); }
AwkValue rtTempfileExists(const AwkValue& path) { return onPath<ombrix_tempfile_exists>(path); }
AwkValue rtTempfileRegister(const AwkValue& path) { return onPath<ombrix_tempfile_register>(path); }
AwkValue rtTempfileUnregister(const AwkValue& path) {
  return onPath<ombrix_tempfile_unregister>(path);
}
AwkValue rtTempfileCleanupAll() {
  capabilityRequire(capFs, "fs");
  return newAwkValue(int64_t(ombrix_tempfile_cleanup_all()));
}

}  // namespace ombrix
