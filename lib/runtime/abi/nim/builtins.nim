## Built-in tables of compiled programs: ENVIRON from the process environment.
import std/os
import "value"

proc populateEnviron*(arr: AwkArray) =
  for k, v in envPairs():
    arrSet(arr, k, newAwkValueFromField(v))
