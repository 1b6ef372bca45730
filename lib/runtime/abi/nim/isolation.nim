## The isolation probe that the native hook of an isolated function returns.
import "value"

proc dk_isolation_probe*(): AwkValue =
  ## Compiled programs run in one address space: nothing is isolated.
  newAwkValue(0.0)
