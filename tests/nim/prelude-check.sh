#!/bin/sh
# The fixed prelude over the runtime, driven from a generated module whose
# main is replaced: a[k]++ gives the old value past 2^53, and a changed
# CONVFMT is read at the next conversion; both as --interp prints them.
# prelude-check.sh BINDIR NIMCACHE [RUNTIMEDIR]
bin=$1 cache=$2 rt=$3
O=$bin/ombrix
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
"$O" -o m.nim '/x/' || exit 1
sed '/^when isMainModule:/,$d' m.nim >t.nim
[ -n "$rt" ] && sed -i "s|^import \"[^\"]*/lib/runtime/|import \"$rt/|" t.nim
cat >>t.nim <<'NIM'
when isMainModule:
  proc ombrixMain() {.cdecl.} =
    ombrixPopulateArgv()
    var a = newAwkArray()
    discard ombrixArrAsn(a, "1", newAwkValue(pow(2.0, 53.0)))
    ombrixWrite(ombrixConv(newAwkValue(ombrixArrPostIncr(a, "1")), awkCONVFMT) & "\n")
    ombrixWrite(toStr(arrGet(a, "1")) & "\n")
    let x = newAwkValue(0.123)
    ombrixWrite(toStr(awkConcat(x, newAwkValue(""))) & "\n")
    awkCONVFMT = "%.2f"
    ombrixWrite(toStr(awkConcat(x, newAwkValue(""))) & " " & $awkEqual(newAwkValue(toStr(x)), newAwkValue("0.12")) & "\n")
    ombrixExitProcess(0)
  ombrixRunMain(ombrixMain)
NIM
nim c --mm:orc --hints:off --warnings:off --nimcache:"$cache" -o:"$work/t" t.nim >build.log 2>&1 || { cat build.log; exit 1; }
./t >got || { echo "exited $?"; cat got; exit 1; }
"$O" --interp 'BEGIN { a[1] = 2^53; print a[1]++; print a[1]; x = 0.123; print (x ""); CONVFMT = "%.2f"; print (x "") " " ((x "") == "0.12" ? "true" : "false") }' >want
diff want got
