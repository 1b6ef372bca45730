# printf's conversions and standard error under WebAssembly, as --interp.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
printf	{ printf "%s-%d %5.2f|%-6s|%c|%x|%5%|%.2e\n", $1, NR, $2 / 3, $1, 65, NR * 255, NR * 1234.5 } END { printf "done %d\n", NR }	words
printf-plain	BEGIN { printf "plain\n"; printf "%s %s %s %c%c\n", "a", 1.5, 2e3, "xyz", 256 }	n6
printf-short	BEGIN { printf "%d %d\n", 1 }	n6
stderr	BEGIN { print "to err" > "/dev/stderr"; printf "x%s\n", 1 > "/dev/stderr"; print "out" }	n6
CASES
finish
