// The native file-system built-ins (existence, status, listings, renames and
// copies, links, permissions, owners, times, FIFOs, locks, removal, directory
// creation). They never raise for an operating-system failure: the result
// says -1, 0 or "" and the reason becomes the file-system last error.
#pragma once

#include <string>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// The 12-bit permission mode a program meant by "0644", 644, 420 or 100644.
int parseFsMode(const AwkValue& v);

// The last error text, shared by every thread (read and written under a lock).
std::string getFsLastErrorRaw();
void setFsLastErrorRaw(std::string text);

AwkValue dkNativeFsExists(const AwkValue& path);
AwkValue dkNativeFsIsDir(const AwkValue& path);
AwkValue dkNativeFsStat(const AwkValue& path);
AwkValue dkNativeFsReadDir(const AwkValue& path);
AwkValue dkNativeFsFileSize(const AwkValue& path);
AwkValue dkNativeFsRename(const AwkValue& from, const AwkValue& to);
AwkValue dkNativeFsChmod(const AwkValue& path, const AwkValue& mode);
AwkValue dkNativeFsReadlink(const AwkValue& path);
AwkValue dkNativeFsSymlink(const AwkValue& target, const AwkValue& path);
AwkValue dkNativeFsChown(const AwkValue& path, const AwkValue& uid, const AwkValue& gid);
AwkValue dkNativeFsAccess(const AwkValue& path, const AwkValue& mode);
AwkValue dkNativeFsUtime(const AwkValue& path, const AwkValue& mtime, const AwkValue& atime);
AwkValue dkNativeFsTouch(const AwkValue& path);
AwkValue dkNativeFsUmask(const AwkValue& mask);
AwkValue dkNativeFsMkfifo(const AwkValue& path, const AwkValue& mode);
AwkValue dkNativeFsFlock(const AwkValue& fd, const AwkValue& op);
AwkValue dkNativeFsCopyFile(const AwkValue& from, const AwkValue& to);
AwkValue dkNativeFsRemoveFile(const AwkValue& path);
AwkValue dkNativeFsRemoveDir(const AwkValue& path, const AwkValue& recursive);
AwkValue dkNativeFsMkdirP(const AwkValue& path);
AwkValue dkNativeFsLastError();

}  // namespace ombrix
