// The temporary-file entries of compiled programs: exclusive creation,
// tests, removal and the cleanup registry, each one call of the
// temporary-file module on a path handle.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/system/tempfiles.hpp"

using namespace ombrix;

extern "C" {

double ombrix_tempfile_mkstemp_vh(int path) { return abiServiceNumber<rtTempfileMkstemp>(path); }
double ombrix_tempfile_mkdtemp_vh(int path) { return abiServiceNumber<rtTempfileMkdtemp>(path); }
double ombrix_tempfile_remove_vh(int path) { return abiServiceNumber<rtTempfileRemove>(path); }
double ombrix_tempfile_get_mode_vh(int path) { return abiServiceNumber<rtTempfileGetMode>(path); }
double ombrix_tempfile_exists_vh(int path) { return abiServiceNumber<rtTempfileExists>(path); }
double ombrix_tempfile_register_vh(int path) { return abiServiceNumber<rtTempfileRegister>(path); }
double ombrix_tempfile_unregister_vh(int path) {
  return abiServiceNumber<rtTempfileUnregister>(path);
}
double ombrix_tempfile_cleanup_all_vh(void) { return abiServiceNumber<rtTempfileCleanupAll>(); }

}  // extern "C"
