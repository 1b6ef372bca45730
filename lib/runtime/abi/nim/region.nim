## Arena blocks of compiled programs: the runtime's regions.
proc ombrix_region_reset_all() {.importc, cdecl.}

proc regionResetAll*() = ombrix_region_reset_all()
