# printf's conversions, standard output and standard error under
# WebAssembly, as --interp; closing a standard stream leaves it open;
# integer literals past int64, written or stored first, print their digits.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
printf	{ printf "%s-%d %5.2f|%-6s|%c|%x|%5%|%.2e\n", $1, NR, $2 / 3, $1, 65, NR * 255, NR * 1234.5 } END { printf "done %d\n", NR }	words
printf-plain	BEGIN { printf "plain\n"; printf "%s %s %s %c%c\n", "a", 1.5, 2e3, "xyz", 256 }	n6
printf-short	BEGIN { printf "%d %d\n", 1 }	n6
stderr	BEGIN { print "to err" > "/dev/stderr"; printf "x%s\n", 1 > "/dev/stderr"; print "out" }	n6
close-std-outputs	BEGIN { q = close("/dev/stdout"); print "a" > "/dev/stdout"; r = close("/dev/stdout"); print "b", q, r, close("/dev/stdout"); print "e" > "/dev/stderr"; s = close("/dev/stderr"); print "f", s > "/dev/stderr"; print "g" > "/dev/stdout" }	n6
printf-wide-ints	BEGIN { printf "%d %d %u\n", 9223372036854775808, 18446744073709551615, 18446744073709551615; printf "%i %x %o %X|%c|\n", 18446744073709551615, 18446744073709551615, 9223372036854775808, 9223372036854775809, 18446744073709551615; printf "%d %i %u %x\n", -9223372036854775809, -9223372036854775808, -9223372036854775809, -18446744073709551615; printf "%+d|% d|%25d|%-25d|%025d|%.22d|%+.3i|%#d|%5.0d\n", 18446744073709551615, 9223372036854775808, 18446744073709551615, 18446744073709551615, 18446744073709551615, 18446744073709551615, 9223372036854775808, 18446744073709551615, 9223372036854775808; printf "%*d|%-*d|%.*d|%*.*i|%0*.*d|\n", 25, 18446744073709551615, -25, 9223372036854775808, 21, 18446744073709551615, -24, 21, 9223372036854775808, 30, -1, 18446744073709551615 }	n6
printf-wide-stored	function f(n) { printf "f %d %i\n", n, n; return 18446744073709551615 } function g(  l, m) { l = 18446744073709551615; m = l; printf "g %d %d\n", l, m } BEGIN { a = 18446744073709551615; b = 9223372036854775808; printf "%d %u %x %d %s|%d %d\n", a, a, a, b, a, a "", a + 0; x[1] = a; x[2] = 9223372036854775808; x[3] = 2; printf "%d %d %d\n", x[1], x[2], x[3]; y = (x[4] = 18446744073709551615); printf "%d %d\n", y, x[4]; for (k = 18446744073709551615; n < 1; n++) printf "%d\n", k; g(); r = f(9223372036854775808); printf "%d %d\n", r, f(18446744073709551615); s = sprintf("%d|%5i|%-22d|%x", a, 9223372036854775808, 18446744073709551615, b); print s }	n6
CASES
finish
