// Memory-mapped files: mapping a regular file read-only and private, the
// `MappedFile` box with its frozen storage, and the bytes view and close of
// the built-ins. The region is unmapped when its last storage goes.
#include "runtime/value/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/system/capability.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

std::atomic<int64_t> mappedRegionsLive{0};

namespace {

// The object header has no virtual table, so release() frees a box through this stored function
// pointer. The cast back to T makes the delete run T's own destructor.
template <class T>
void destroyBox(RtObject* o) {
  delete static_cast<T*>(o);
}

[[noreturn]] void mmapFailErrno(std::string_view path, int err) {
  mmapFail(path, std::strerror(err));
}

}  // namespace

MappedRegion::MappedRegion(void* p_, int64_t size_)
    : RtObject(RtTag::rtOther, &destroyBox<MappedRegion>), p(p_), size(size_) {}

// An empty file leaves p null, so there is nothing to unmap. The counter drops only if live was
// set, which mapRegion does just before counting, so each decrement matches one increment.
MappedRegion::~MappedRegion() {
  if (p) ::munmap(p, size_t(size));
  if (live) mappedRegionsLive.fetch_sub(1, std::memory_order_relaxed);
}

DrMappedFile::DrMappedFile(Ref<BytesBuf> b, int64_t size_)
    : RtObject(RtTag::rtMappedFile, &destroyBox<DrMappedFile>), buf(std::move(b)), size(size_) {}

// With path a.txt and reason "not a regular file" the message reads: ombrix: mmap: cannot map
// "a.txt": not a regular file.
void mmapFail(std::string_view path, std::string_view reason) {
  std::string msg = "ombrix: mmap: cannot map \"";
  msg.append(path);
  msg += "\": ";
  msg.append(reason);
  ombrixRaiseFatal(msg);
}

Ref<MappedRegion> mapRegion(std::string_view path) {
  // open() would stop at an embedded NUL and map some other file. The
  // message shows the NUL as \0: an error's text ends at a NUL byte.
  if (path.find('\0') != std::string_view::npos) {
    std::string shown;
    for (char c : path) {
      if (c)
        shown.push_back(c);
      else
        shown.append("\\0");
    }
    mmapFail(shown, "path contains a NUL byte");
  }
  // A string_view need not end in a NUL byte, which open() relies on, hence the copy.
  std::string cpath(path);
  int fd = ::open(cpath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) mmapFailErrno(path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    mmapFailErrno(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    mmapFail(path, "not a regular file");
  }
  void* p = nullptr;
  // mmap rejects a zero length, so an empty file skips it and yields a region with null p and size
  // 0.
  if (st.st_size > 0) {
    p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      int err = errno;
      ::close(fd);
      mmapFailErrno(path, err);
    }
  }
  ::close(fd);  // the mapping stays valid
  Ref<MappedRegion> r;
  // Until the region object exists nothing owns the mapping, so a failed allocation must unmap it
  // here before the error goes on.
  try {
    r = Ref<MappedRegion>(new MappedRegion(p, int64_t(st.st_size)));
  } catch (...) {
    if (p) ::munmap(p, size_t(st.st_size));
    throw;
  }
  r->live = true;
  mappedRegionsLive.fetch_add(1, std::memory_order_relaxed);
  return r;
}

AwkValue mmapFile(const AwkValue& path, const AwkValue& capability) {
  // The capability text is checked first, then the path's permission, and only then is the file
  // opened.
  Str cap = toStr(capability);
  if (cap.view() != "fs") {
    std::string msg = "ombrix: mmap: capability must be \"fs\" (the filesystem capability), got \"";
    msg.append(cap.view());
    msg += "\"";
    ombrixRaiseFatal(msg);
  }
  Str p = toStr(path);
  capabilityRequirePath(capFs, "fs", p.view());
  Ref<MappedRegion> region = mapRegion(p.view());
  Ref<BytesBuf> buf = newMappedBytesBuf(region.get());
  Ref<DrMappedFile> m(new DrMappedFile(std::move(buf), region->size));
  return newAwkValueMapped(m.get());
}

AwkValue mappedFileBytes(const AwkValue& m) {
  // Null for a missing box or another tag, which is a type error; a closed box still passes here
  // and fails on its empty buf below.
  DrMappedFile* f = asMappedFile(m.extRef);
  if (!f) ombrixRaiseFatal("ombrix: type error: expected a MappedFile value");
  if (!f->buf) ombrixRaiseFatal("ombrix: mmap: MappedFile is closed");
  Ref<DorrikinBytes> view(new DorrikinBytes(f->buf, 0, f->size));
  return newAwkValueBytes(view.get());
}

int64_t mappedFileClose(const AwkValue& m) noexcept {
  DrMappedFile* f = asMappedFile(m.extRef);
  if (!f || !f->buf) return -1;
  // Drops only this box's reference, so other holders of the buffer keep the mapping alive. The
  // null buf makes a second close return -1.
  f->buf.reset();
  return 0;
}

}  // namespace ombrix
