#!/bin/sh
# Dorrik's arithmetic of integer literals alone past 2^53, each program
# built with --compile and run against --interp (output, errors and status
# alike): an exact int64 where a value is wanted (print, printf, stores,
# elements, fields, returns, int(), substr's positions, a typed parameter,
# a comparison's operands), the overflow error of the first step past
# 2^63; the number where one is wanted (an arithmetic operand, a compound
# store's right side, the maths built-ins, a plain parameter).
# literal-ints.sh BINDIR NIMCACHE
here=$(cd "$(dirname "$0")" && pwd)
. "$here/compare-built"
H='9007199254740993 + 0'
check "" "" "BEGIN { x = $H; print x, -($H), 9007199254740993 % 10, ($H) \"\", length($H); printf \"%d %s %.0f\\n\", $H, $H, $H }"
check "" "" "BEGIN { a[$H] = $H; for (k in a) print k, a[k]; \$0 = \"a b\"; \$1 = $H; print; print int($H), substr(\"abc\", 9007199254740994 - 9007199254740992) }"
check "" "" "function f(x) { return x } function t(x: int) { return x } function r() { return 3 * 3074457345618258601 } BEGIN { print f($H), f(-($H)), f(($H) \"\"), t($H), r() }"
check "" "" "BEGIN { print ($H) * 0.5, sqrt(9223372036854775807 + 1), (9223372036854775807 + 1) / 2; x = 1; x += 9223372036854775807 + 1; print x }"
check "" "" "BEGIN { if (($H) == \"9007199254740993\") print \"text\"; if (($H) == (9007199254740992 + 0)) print \"number\" }"
# The overflow error where the first step past the range stands.
check "" "" "BEGIN { print 1; y = 4611686018427387904 * 2 - 1; print y }"
check "" "" "function f() { return 9223372036854775807 + 1 - 2 } BEGIN { print f() }"
check "" "" "BEGIN { print -(-(9223372036854775807 + 0) - 1) }"
check "" "" "BEGIN { printf \"%d\\n\", 4611686018427387904 * 2 }"
check "" "" "pragma overflow = wrap
BEGIN { print 9223372036854775807 + 1, 4611686018427387904 * 4 + 9007199254740993 }"
# Arithmetic over a choice between such integers: exact where a value is
# wanted, its overflow error too; where a number is (an arithmetic operand,
# int(), substr's positions, a plain parameter, a comparison), the number,
# the choice's branch computed as one.
C='(x ? 9007199254740993 + 0 : 0)'
check "" "" "function f(v) { return v } BEGIN { x = 1; print $C + 0, $C * 3 - 1, $C % 10, ($C + 0) \"\", (x ? ($C) : 1) + 0; y = $C + 0; print y, f($C + 0) }"
check "" "" "BEGIN { x = 1; print ($C + 0) / 1, (x ? 9007199254740993 + 1 : 0) / 1, int($C + 0), substr(\"abcdef\", $C - 9007199254740990), ($C + 0 == 9007199254740992), -$C }"
check "" "" "BEGIN { x = 1; print (x ? 4611686018427387904 + 0 : 0) * 2 }"
# Beside an operator implementation a minus standing alone negates its
# operand's number, as the implementation's minus would see it; the
# arithmetic under it, and a sign inside arithmetic, keep their digits.
I='struct P { x: int }
impl Sub for P { function sub(self, o) { return P(self.x - o.x) } }'
check "" "" "$I
BEGIN { print -(9007199254740993 * 3), -9007199254740993, -(9007199254740993), 9007199254740993 * 3; x = -(9007199254740993 * 3); print x, -(9007199254740993 * 3) * 1, 2 - -9007199254740993 }"
check "" "" "$I
BEGIN { print -(9223372036854775807 - 1), -(-9223372036854775807 - 1), -(9007199254740993 + 0) + 1, (P(5) - P(2)).x }"
exit $fail
