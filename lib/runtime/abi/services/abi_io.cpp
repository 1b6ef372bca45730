// The byte I/O entries of compiled programs: open, read, write, seek, flush,
// close and the terminal test on descriptors, each one call of the
// descriptor module; failures are results, the reason kept for io_last_error.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/text/io_native.hpp"

using namespace ombrix;

extern "C" {

double ombrix_io_open(int path, int mode) { return abiServiceNumber<dkNativeIoOpen>(path, mode); }
double ombrix_io_close(int fd) { return abiServiceNumber<dkNativeIoClose>(fd); }
int ombrix_io_read(int fd, int n) {
  return abiServiceHandle<dkNativeIoRead>(fd, AbiOptHandle{n, 4096});
}
double ombrix_io_write(int fd, int data) { return abiServiceNumber<dkNativeIoWrite>(fd, data); }
double ombrix_io_write_stdout(int v) { return abiServiceNumber<dkNativeIoWriteStdout>(v); }
double ombrix_io_write_stderr(int v) { return abiServiceNumber<dkNativeIoWriteStderr>(v); }
double ombrix_io_seek(int fd, int offset, int whence) {
  return abiServiceNumber<dkNativeIoSeek>(fd, offset, whence);
}
double ombrix_io_flush(int fd) { return abiServiceNumber<dkNativeIoFlush>(fd); }
double ombrix_io_isatty(int fd) { return abiServiceNumber<dkNativeIoIsatty>(fd); }
int ombrix_io_last_error(void) { return abiServiceHandle<dkNativeIoLastError>(); }

}  // extern "C"
