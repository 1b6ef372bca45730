## The isolation probe the runtime answers with.
import "value"

proc dk_isolation_probe*(): AwkValue =
  ## Compiled programs run in one address space: nothing is isolated.
  newAwkValue(0.0)
