## Capability scopes of compiled programs: the runtime's scope stack.
proc ombrix_cap_depth(): cint {.importc, cdecl.}
proc ombrix_cap_unwind(d: cint) {.importc, cdecl.}

proc capabilityDepth*(): int = int(ombrix_cap_depth())
proc capabilityUnwind*(d: int) = ombrix_cap_unwind(cint(d))
