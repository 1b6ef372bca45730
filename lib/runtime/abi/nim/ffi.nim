## Foreign functions of compiled programs: the error their calls raise.
type AwkFfiError* = object of CatchableError
