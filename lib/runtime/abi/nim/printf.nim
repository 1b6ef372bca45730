## Number formatting and the format error of compiled programs: the
## runtime's formatter, so printf and CONVFMT texts are the interpreter's.
import "value"

type AwkFormatError* = object of CatchableError

proc formatOneNumber*(fmt: string, x: float64): string =
  ## One number under a format, exactly as CONVFMT and OFMT apply it.
  formatNumber(x, fmt)
