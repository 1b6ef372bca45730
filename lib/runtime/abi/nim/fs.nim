## File-system services of compiled programs: the runtime's last error.
proc ombrix_fs_last_error(): cint {.importc, cdecl.}

proc fsLastErrorHandle*(): int = int(ombrix_fs_last_error())
