// The file-system rows, and `dk_native_io_read` (the one descriptor name with
// an optional argument; the others are served with the text family):
// required arguments left to right; an optional second argument is settled
// first (recursive = 0, n = 4096) and the path or descriptor evaluated after.
#include "interp/builtins/builtins_fsio.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_rows.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/text/io_native.hpp"

namespace ombrix {

namespace {

enum FsIoSpecial : int32_t { fsRemoveDir = 1, ioRead };

constexpr NativeRow kFsIoRows[] = {
    {"dk_native_fs_exists", dkNativeFsExists},
    {"dk_native_fs_is_dir", dkNativeFsIsDir},
    {"dk_native_fs_stat", dkNativeFsStat},
    {"dk_native_fs_file_size", dkNativeFsFileSize},
    {"dk_native_fs_read_dir", dkNativeFsReadDir},
    {"dk_native_fs_mkdir_p", dkNativeFsMkdirP},
    {"dk_native_fs_remove_file", dkNativeFsRemoveFile},
    {"dk_native_fs_remove_dir", fsRemoveDir},
    {"dk_native_fs_rename", dkNativeFsRename},
    {"dk_native_fs_copy_file", dkNativeFsCopyFile},
    {"dk_native_fs_symlink", dkNativeFsSymlink},
    {"dk_native_fs_readlink", dkNativeFsReadlink},
    {"dk_native_fs_chmod", dkNativeFsChmod},
    {"dk_native_fs_chown", dkNativeFsChown},
    {"dk_native_fs_access", dkNativeFsAccess},
    {"dk_native_fs_utime", dkNativeFsUtime},
    {"dk_native_fs_touch", dkNativeFsTouch},
    {"dk_native_fs_umask", dkNativeFsUmask},
    {"dk_native_fs_mkfifo", dkNativeFsMkfifo},
    {"dk_native_fs_flock", dkNativeFsFlock},
    {"dk_native_fs_last_error", dkNativeFsLastError},
    {"dk_native_io_read", ioRead},
};

// The optional second argument when written, else the default number.
AwkValue optionalSecond(Interp& in, Node* call, int64_t dflt) {
  if (call->callArgs().size() < 2) return newAwkValue(dflt);
  return builtinArgValue(in, call, 1);
}

}  // namespace

int32_t fsIoBuiltinOp(std::string_view name) { return nativeRowIndex(kFsIoRows, name); }

void runFsIoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const NativeRow& r = kFsIoRows[op];
  if (runNativeRow(in, call, r, result)) return;
  switch (r.code) {
    case fsRemoveDir: {
      AwkValue recursive = optionalSecond(in, call, 0);
      result = dkNativeFsRemoveDir(builtinArgValue(in, call, 0), recursive);
      return;
    }
    case ioRead: {
      AwkValue n = optionalSecond(in, call, 4096);
      result = dkNativeIoRead(builtinArgValue(in, call, 0), n);
      return;
    }
  }
}

}  // namespace ombrix
