// The descriptor built-ins (`dk_native_io_*`): open, read, write, seek,
// flush, close and terminal test on operating-system descriptors, with C-style
// results and a last-error text instead of exceptions.
#pragma once

#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// The last failure text of these built-ins, "" after a success. Per thread,
// so that one thread's failure is never read as another's.
std::string getIoLastErrorRaw();
void setIoLastErrorRaw(std::string_view text);

AwkValue dkNativeIoWrite(const AwkValue& fd, const AwkValue& data);
AwkValue dkNativeIoWriteStdout(const AwkValue& data);
AwkValue dkNativeIoWriteStderr(const AwkValue& data);
AwkValue dkNativeIoRead(const AwkValue& fd, const AwkValue& n);
AwkValue dkNativeIoSeek(const AwkValue& fd, const AwkValue& offset, const AwkValue& whence);
AwkValue dkNativeIoFlush(const AwkValue& fd);
AwkValue dkNativeIoOpen(const AwkValue& path, const AwkValue& mode);
AwkValue dkNativeIoClose(const AwkValue& fd);
AwkValue dkNativeIoIsatty(const AwkValue& fd);
AwkValue dkNativeIoLastError();

// 0 (start), 1 (current) or 2 (end) from a whence word or number.
int parseWhence(const AwkValue& v);

}  // namespace ombrix
