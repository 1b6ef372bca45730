#!/bin/sh
# A module written by -o, built by hand: plain `nim c` (the refc collector,
# Debian nim's default) stops at once with the message that names
# --mm:orc; with --mm:orc it builds and prints what --interp prints, a
# text past 1 KiB included.
# plain-build.sh BINDIR NIMCACHE
bin=$1 cache=$2
O=$bin/ombrix
work=$(mktemp -d) || exit 99
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
prog='BEGIN { s = "ab"; for (i = 0; i < 11; i++) s = s s; print length(s), substr(s, 4000, 6) }'
"$O" -o p.nim "$prog" || exit 1
if nim c --hints:off --nimcache:"$cache/refc" -o:"$work/p" p.nim >refc.log 2>&1; then
    echo "plain nim c built the module"
    exit 1
fi
grep -q 'need the ORC memory manager: build with nim c --mm:orc' refc.log || {
    echo "plain nim c failed without the message:"
    cat refc.log
    exit 1
}
[ -e p ] && { echo "plain nim c left an executable"; exit 1; }
nim c --mm:orc --hints:off --warnings:off --nimcache:"$cache/orc" -o:"$work/p" p.nim >orc.log 2>&1 || {
    cat orc.log
    exit 1
}
./p >got || { echo "exited $?"; cat got; exit 1; }
"$O" --interp "$prog" >want || exit 1
diff want got
