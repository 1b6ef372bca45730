## Capability scopes of compiled programs: the runtime's scope stack.
proc ombrix_cap_push(mask: cuint) {.importc, cdecl.}
proc ombrix_cap_pop() {.importc, cdecl.}
proc ombrix_cap_depth(): cint {.importc, cdecl.}
proc ombrix_cap_unwind(d: cint) {.importc, cdecl.}

proc capabilityPush*(mask: uint32) = ombrix_cap_push(cuint(mask))
proc capabilityPop*() = ombrix_cap_pop()
proc capabilityDepth*(): int = int(ombrix_cap_depth())
proc capabilityUnwind*(d: int) = ombrix_cap_unwind(cint(d))
