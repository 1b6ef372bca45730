## Extern calls through the coupler process: the error they raise.
type AwkCouplerError* = object of CatchableError
