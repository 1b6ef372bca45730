# printf's conversions, standard output and standard error under
# WebAssembly, as --interp; closing a standard stream leaves it open.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
printf	{ printf "%s-%d %5.2f|%-6s|%c|%x|%5%|%.2e\n", $1, NR, $2 / 3, $1, 65, NR * 255, NR * 1234.5 } END { printf "done %d\n", NR }	words
printf-plain	BEGIN { printf "plain\n"; printf "%s %s %s %c%c\n", "a", 1.5, 2e3, "xyz", 256 }	n6
printf-short	BEGIN { printf "%d %d\n", 1 }	n6
stderr	BEGIN { print "to err" > "/dev/stderr"; printf "x%s\n", 1 > "/dev/stderr"; print "out" }	n6
close-std-outputs	BEGIN { q = close("/dev/stdout"); print "a" > "/dev/stdout"; r = close("/dev/stdout"); print "b", q, r, close("/dev/stdout"); print "e" > "/dev/stderr"; s = close("/dev/stderr"); print "f", s > "/dev/stderr"; print "g" > "/dev/stdout" }	n6
CASES
finish
