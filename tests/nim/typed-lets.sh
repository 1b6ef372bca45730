#!/bin/sh
# Typed lets built with --compile against --interp (output, errors and
# status alike): a bool let starts at its value's truth (in a function, a
# rule, a for's init; frozen); a later store keeps its number's integer part
# (saturated, NaN 0; a text's digits exactly, those past int64 up to 2^64 as
# their bits), a compound store computes in float first, ++ and -- saturate,
# and the store's own value is the number stored. A text stored into a
# declared integer let or global (getline's, a for-in key, a replacement)
# takes the same integer, at full width; so does a declared integer
# parameter.
# typed-lets.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
printf '0\n12\nabc\n12.7\n-3\n9223372036854775808\n18446744073709551615\n18446744073709551616\n1e30\n1_000\n' >in.txt
: >empty.txt
check "" "" 'BEGIN { let b: bool = 7; let c: bool = 0.5; let d: bool = ""; let e: bool = "0"; let h: bool; print b, c, d, e, h, length(h) }'
check "" "" 'function f(x) { let b: bool = x; if (b) return "t" b; return "f" b } BEGIN { print f(7), f(0), f(""), f("x") }'
check "" "in.txt" '{ let b: bool = $1; print b, b ? "yes" : "no" }'
check "" "" 'BEGIN { for (let b: bool = 3; n++ < 3;) print b }'
check "" "" 'BEGIN { let frozen b: bool = 7; print b }'
check "" "" 'BEGIN { let b: bool = 3; freeze b; print b }'
# Stores into a bool let.
check "" "" 'BEGIN { let b: bool = 7; b = 0.5; print b; b += 2; print b; b -= 0.5; print b; b *= 1.5; print b; b /= 2; print b; b = -7.9; print b; b %= 4; print b; b = 3; b ^= 0.5; print b }'
check "" "" 'BEGIN { let b: bool = 1; b = 1e300; print b; b = -1e300; print b; b = log(-1); print b; b = 2^64; print b; b = 9223372036854775808; print b; b = 9007199254740993; print b, b + 0 }'
check "" "" 'BEGIN { let b: bool = 1; b = 9223372036854775807; b++; print b; b = -1e300; b--; print b; b = 9007199254740993; b++; print b; b = 2; x = b++; y = ++b; z = b--; print x, y, z, b, --b }'
check "" "" 'BEGIN { let b: bool = 1; x = b++ + 0.5; y = (b = 2.7); z = (b += 0.6); print x, y, z, b; print (b = -7.5) * 2, b; print (b = 9007199254740993), b }'
check "" "" 'function f(x) { let b: bool = x; b = x / 2; for (i = 0; i < 3; i++) b += 0.75; return b } BEGIN { let c: bool = 2; c = c + 0.5; print f(3), f(0), c, c * 1.5 }'
check "" "in.txt" '{ let b: bool = 1; b = $1; print b; b += 0.5; print b }'
check "" "in.txt" 'BEGIN { let b: bool = 1; while ((getline b) > 0) print b, b + 0; getline b < "in.txt"; print b }'
check "" "" 'BEGIN { let b: bool = 1; a["12abc"]; a["9007199254740993"]; a[" 8"]; a["-2.5"]; for (b in a) print b }'
check "" "" 'BEGIN { let b: bool = 3; sub(/3/, "x", b); print b; b = 3; n = gsub(/3/, "2.5", b); print n, b, b + 1 }'
check "" "" 'BEGIN { let b: bool = 7; freeze b; b += 2; print b }'
check "" "" 'BEGIN { let frozen b: bool = 7; n = getline b < "empty.txt"; print n, b }'
# A frozen variable keeps its value where getline reads nothing.
check "" "" 'BEGIN { x = 7; freeze x; n = getline x < "empty.txt"; let frozen y = 8; m = getline y < "empty.txt"; print n, x, m, y }'
# The same name as a global, which keeps what it is given; a typed bool
# global too.
check "" "" 'BEGIN { if (1) { let b: bool = 1; b = 2.5; print b } b = 2.5; b++; print b }'
check "" "" 'g: bool = 7; BEGIN { print g; g = 0.5; print g; g += 2; print g; h: bool = "x"; print h }'
# Texts stored into declared integers.
check "" "in.txt" 'BEGIN { let n: i32 = 5; while ((getline n) > 0) print n }'
check "" "in.txt" 'g: u8 = 1; BEGIN { while ((getline g) > 0) print g }'
check "" "" 'BEGIN { let b: bool = 1; let n: i32 = 5; a[3.5]; a["x"]; a["99999999999"]; for (b in a) print b; for (n in a) print n; print b, n }'
check "" "" 'g: u8 = 1; BEGIN { a[300]; a["x"]; for (g in a) print g; print g + 1 }'
check "" "" 'BEGIN { let n: u8 = 5; a[300]; for (n in a) print n; print n + 1 }'
check "" "" 'BEGIN { let n: i32 = 3; sub(/3/, "x", n); print n; n = 3; gsub(/3/, "99999999999", n); print n; n = 3; sub(/4/, "x", n); print n }'
check "" "" 'g: i32 = 1; BEGIN { g = 3; sub(/3/, "7", g); print g; let n: i64 = 9223372036854775807; sub(/7$/, "8", n); print n }'
check "" "" 'BEGIN { let n: i32 = 5; freeze n; getline n; print n }'
check "" "" 'BEGIN { let frozen n: i32 = 5; a[1]; for (n in a) print n }'
# A declared integer parameter takes such a text as a let does.
expect "" 'function f(n: int, b: bool) { "echo 42" | getline n; "echo 12abc" | getline b; print n + 1, b } BEGIN { f(3, 1) }' "$(printf '43 12\nstatus 0')"
expect "" 'function f(n: i32) { a["5"]; a["x"]; for (n in a) print n + 1 } BEGIN { f(3) }' "$(printf '6\n1\nstatus 0')"
expect "" 'function f(n: int) { n = 12; sub(/1/, "9", n); print n + 1; gsub(/9/, "x", n); print n } BEGIN { f(3) }' "$(printf '93\n0\nstatus 0')"
expect "" 'function f(n: i8) { getline n < "in.txt"; getline n < "in.txt"; print n; getline n < "in.txt"; print n + 1 } BEGIN { f(3) }' "$(printf '12\n1\nstatus 0')"
check "" "" 'function f(n: i32) { freeze n; getline n < "empty.txt"; print n; getline n < "in.txt"; print n } BEGIN { f(5) }'
# A u64, uint or byte let holds a number as a float one does: a plain
# store (of a field too) keeps the number and gives it as its value;
# getline, a for-in key and a replacement leave the text, in a float let too.
printf '18446744073709551615 12abc\n9007199254740993\n' >big.txt
check "" "" 'BEGIN { let b: u64 = 3; let c: uint; let d: byte = "12"; let e: byte = "abc"; print b, c, d + 1, e; x = -1; let u: u64 = x; print u }'
check "" "" 'BEGIN { let b: u64 = 1; b = 18446744073709551615; print b; b = 9007199254740993; print b; b = 2^64; print b; b = -1; print b; b += 0.5; print b; b++; print b }'
check "" "" 'BEGIN { let b: byte = 255; b++; print b; b = b * 2.5; print b; let u: uint = 7; print (u = 2.5) * 2, u; let w: byte; print w "|" }'
check "" "big.txt" 'NR == 1 { let b: u64 = 1; b = $1; print b; print (b = $2) + 1, b; x = $1; b = x; print b }'
check "" "big.txt" 'NR == 1 { let b: u64 = 1; getline b; print b, b + 0; a[$1]; for (b in a) print b; b = 7; sub(/7/, "18446744073709551615", b); print b }'
check "" "big.txt" 'NR == 1 { let f: f64 = 1; getline f; print f, f + 0; a[$2]; for (f in a) print f, f + 1; print (f = $1) }'
check "" "" 'function f(x) { let b: u64 = x; return b } BEGIN { print f(3), f("x"), f(2.5) }'
check "" "" 'BEGIN { let frozen b: u64 = 3; print b; b = 4 }'
check "" "" 'BEGIN { let b: uint = 7; freeze b; getline b < "empty.txt"; print b; getline b < "big.txt" }'
exit $fail
