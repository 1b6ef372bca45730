## The stack of a compiled program: the runtime's start-up raises the
## limit and runs the program on a big stack before anything else.
proc raiseStackLimit*() =
  ## Nothing left to do here: kept for code that asks for it by name.
  discard
