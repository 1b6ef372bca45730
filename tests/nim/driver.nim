## The runtime modules driven directly: number texts, a regex error, record
## splits, value copies and comparisons, arrays; every line through the
## runtime's writer. The expected output is the interpreter's (driver.expected).
import std/math
import value, printf, regexval, fields, osutils

proc say(s: string) = ombrixWrite(s & "\n")

proc body() {.cdecl.} =
  say("layout " & $valueSizeMatches())
  for x in [1e30, 1e15, 0.1, 1.0 / 3.0, -0.0, pow(2.0, 64.0)]:
    say(formatOneNumber("%.6g", x))
  try:
    discard compileAwkEre("a(")
    say("compiled")
  except AwkRegexError as e:
    say(e.msg)
  let re = compileAwkEre("^a+b$")
  say("match " & $matchRegex(re, "aab") & " " & $matchRegex(re, "ab c"))
  var rf = newRecordFields()
  for (text, fs) in [("  a b\tc  ", " "), ("a:b::c", ":"), ("", " ")]:
    splitRecord(rf, text, fs, false, false)
    var line = $getNF(rf)
    for i in 1 .. getNF(rf): line.add(" [" & toStr(getField(rf, i)) & "]")
    say(line)
  # Copies share, assignments replace, the hooks keep every count right.
  var a = newAwkValue("10")
  var b = a
  b = newAwkValueFromField("9")
  say(toStr(a) & " " & toStr(b) & " " & $awkLess(a, b) & " " & $awkLess(newAwkValue(10.0), b))
  say(toStr(awkConcat(newAwkValue(0.1), newAwkValue("x"))) & " " & $toAwkBool(newAwkValue("0")))
  var arr = newAwkArray()
  arrSet(arr, "k", newAwkValue(2.0))
  let copy = arr
  discard incrBy(copy, "k", 0.5)
  say(toStr(arrGet(arr, "k")) & " " & $arr.len & " " & $arr.contains("k") & " " & $arr.contains("z"))
  ombrixExitProcess(0)

ombrixRunMain(body)
