// The native descriptor I/O built-ins: open, read, write, seek, flush, close
// and the terminal test on raw descriptors, beside the buffered AWK streams.
// C-style results; the reason for a failure is the I/O last error.
#pragma once

#include <string>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// 0 start, 1 current position, 2 end, from "set"/"seek_cur"/... or a number.
int parseWhence(const AwkValue& v);

std::string getIoLastErrorRaw();
void setIoLastErrorRaw(std::string text);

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

}  // namespace ombrix
