## Capability scopes of compiled programs: the runtime's scope stack.
proc ombrix_cap_push(mask: cuint) {.importc, cdecl.}
proc ombrix_cap_pop() {.importc, cdecl.}
proc ombrix_cap_depth(): cint {.importc, cdecl.}
proc ombrix_cap_unwind(d: cint) {.importc, cdecl.}

proc capabilityPush*(mask: uint32) = ombrix_cap_push(cuint(mask))
proc capabilityPop*() = ombrix_cap_pop()
proc capabilityDepth*(): int = int(ombrix_cap_depth())
proc capabilityUnwind*(d: int) = ombrix_cap_unwind(cint(d))

proc ombrix_cap_narrow(bits: cuint, envNarrowed: cint, env: cstring, envLen: clong, envCount: cint,
                       dirsNarrowed: cint, dirs: cstring, dirsLen: clong, dirsCount: cint): cuint {.
    importc, cdecl.}

proc capabilityNarrow*(bits: uint32, envNarrowed: bool, env: openArray[string],
                       dirsNarrowed: bool, dirs: openArray[string]): uint32 =
  ## The grant narrowed as written, registered in this process: relative
  ## directories are taken from the current directory now.
  var e, d: string
  for x in env: e.add(x & '\0')
  for x in dirs: d.add(x & '\0')
  uint32(ombrix_cap_narrow(cuint(bits), cint(ord(envNarrowed)), cstring(e), clong(e.len),
                           cint(env.len), cint(ord(dirsNarrowed)), cstring(d), clong(d.len),
                           cint(dirs.len)))
