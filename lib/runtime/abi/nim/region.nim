## Arena blocks of compiled programs: the runtime's regions.
proc ombrix_region_reset_all() {.importc, cdecl.}

proc regionResetAll*() = ombrix_region_reset_all()
proc ombrix_region_enter(): cint {.importc, cdecl.}
proc ombrix_region_leave(mark: cint) {.importc, cdecl.}

## A new mark of the region allocator; leaving it frees what the block
## allocated there.
proc regionEnter*(): int = int(ombrix_region_enter())
proc regionLeave*(mark: int) = ombrix_region_leave(cint(mark))
