## The thread carrier of compiled programs: the runtime's hatch threads.
proc ombrix_hatch_thread_shutdown(): cint {.importc, cdecl.}

proc dkHatchThreadShutdown*(): int =
  ## Ends the carrier; 2 when hatchlings were left blocked, else 0.
  int(ombrix_hatch_thread_shutdown())
