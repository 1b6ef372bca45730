#!/bin/sh
# Integer elements of typed Dicts in arithmetic, each program built with
# --compile and run against --interp (output, errors and status alike):
# exact past 2^53 as a value, signed too; stored into a global the
# interpreter holds as a number, the number; at the Dict's declared width
# the overflow error; an absent key 0.
# int-elements.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
D='let d: Dict[str, i64] = {"a": 9007199254740993, "m": -9223372036854775807}'
check "" "" "BEGIN { $D; print d[\"a\"] + 1, d[\"a\"] - 1, 2 * d[\"a\"], d[\"b\"] + 1; x = d[\"a\"] + 1; print x, length(d) }"
check "" "" "BEGIN { $D; print -d[\"a\"], -d[\"b\"], -d[\"m\"], +d[\"a\"], -d[\"a\"] + 1, 1 - -d[\"a\"], (-d[\"a\"]) \"\"; x = -d[\"a\"]; print x }"
check "" "" "function f(v) { return v } BEGIN { $D; a[1] = d[\"a\"] + 1; printf \"%d %s %s\\n\", d[\"a\"] + 1, a[1], f(d[\"a\"] + 1); let w: i64 = d[\"a\"] + 1; print w }"
check "" "" "BEGIN { let e: Dict[str, i8] = {\"a\": 100}; print -e[\"a\"], e[\"a\"] + 27; print e[\"a\"] * 2 }"
check "" "" "BEGIN { let e: Dict[int, u8] = {1: 200}; print e[1] + 55; print e[1] + 56 }"
exit $fail
