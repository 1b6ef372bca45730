// The file-system entries of compiled programs: tests, status, listings,
// renames and copies, links, permissions, owners, times, FIFOs, locks and
// removal, each one call of the file-system module on value handles. Its
// failures are results (-1, 0, ""), the reason kept for fs_last_error.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/system/fs_builtins.hpp"

using namespace ombrix;

extern "C" {

double ombrix_fs_mkdir_p(int path) { return abiServiceNumber<dkNativeFsMkdirP>(path); }
double ombrix_fs_exists(int path) { return abiServiceNumber<dkNativeFsExists>(path); }
double ombrix_fs_is_dir(int path) { return abiServiceNumber<dkNativeFsIsDir>(path); }
int ombrix_fs_stat(int path) { return abiServiceHandle<dkNativeFsStat>(path); }
int ombrix_fs_read_dir(int path) { return abiServiceHandle<dkNativeFsReadDir>(path); }
double ombrix_fs_file_size(int path) { return abiServiceNumber<dkNativeFsFileSize>(path); }
double ombrix_fs_rename(int src, int dst) { return abiServiceNumber<dkNativeFsRename>(src, dst); }
double ombrix_fs_chmod(int path, int mode) { return abiServiceNumber<dkNativeFsChmod>(path, mode); }
int ombrix_fs_readlink(int path) { return abiServiceHandle<dkNativeFsReadlink>(path); }
double ombrix_fs_symlink(int target, int path) {
  return abiServiceNumber<dkNativeFsSymlink>(target, path);
}
double ombrix_fs_chown(int path, int uid, int gid) {
  return abiServiceNumber<dkNativeFsChown>(path, uid, gid);
}
double ombrix_fs_access(int path, int mode) {
  return abiServiceNumber<dkNativeFsAccess>(path, mode);
}
// Positions pass through as the built-in passes them: the second time is
// the modification time, the third the access time, in every tier.
double ombrix_fs_utime(int path, int second, int third) {
  return abiServiceNumber<dkNativeFsUtime>(path, second, third);
}
double ombrix_fs_touch(int path) { return abiServiceNumber<dkNativeFsTouch>(path); }
double ombrix_fs_umask(int mask) { return abiServiceNumber<dkNativeFsUmask>(mask); }
double ombrix_fs_mkfifo(int path, int mode) {
  return abiServiceNumber<dkNativeFsMkfifo>(path, mode);
}
double ombrix_fs_flock(int fd, int op) { return abiServiceNumber<dkNativeFsFlock>(fd, op); }
double ombrix_fs_copy_file(int src, int dst) {
  return abiServiceNumber<dkNativeFsCopyFile>(src, dst);
}
double ombrix_fs_remove_file(int path) { return abiServiceNumber<dkNativeFsRemoveFile>(path); }
double ombrix_fs_remove_dir(int path, int recursive) {
  return abiServiceNumber<dkNativeFsRemoveDir>(path, AbiOptHandle{recursive, 0});
}
int ombrix_fs_last_error(void) { return abiServiceHandle<dkNativeFsLastError>(); }

}  // extern "C"
