## Bytes values and mapped files of compiled programs.
import "value"

proc isMappedFile*(v: AwkValue): bool = isMappedFileValue(v)
