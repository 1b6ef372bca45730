// Temporary files and directories: exclusive creation under a name the
// caller chose, and a process-wide registry of paths to remove later with
// recursive removal. A C layer on C strings, and a thin value layer.
#pragma once

#include "runtime/value/awk_value.hpp"

extern "C" {
// 1 on success, 0 on failure; a null or empty path always fails.
int ombrix_tempfile_mkstemp(const char* path);
int ombrix_tempfile_mkdtemp(const char* path);
int ombrix_tempfile_get_mode(const char* path);  // mode & 0777, -1 on failure
int ombrix_tempfile_exists(const char* path);
int ombrix_tempfile_register(const char* path);
int ombrix_tempfile_unregister(const char* path);
int ombrix_tempfile_remove(const char* path);
int ombrix_tempfile_cleanup_all(void);
}

namespace ombrix {

AwkValue rtTempfileMkstemp(const AwkValue& path);
AwkValue rtTempfileMkdtemp(const AwkValue& path);
AwkValue rtTempfileRemove(const AwkValue& path);
AwkValue rtTempfileGetMode(const AwkValue& path);
AwkValue rtTempfileExists(const AwkValue& path);
AwkValue rtTempfileRegister(const AwkValue& path);
AwkValue rtTempfileUnregister(const AwkValue& path);
AwkValue rtTempfileCleanupAll();

}  // namespace ombrix
