# sprintf, sub, gsub and split under WebAssembly as --interp.
. "$(dirname "$0")/common.sh"
check_rows <<'CASES'
sprintf	BEGIN { s = sprintf("%5.2f|%-4s|%d|%c|%x", 3.14159, "ab", 42.9, 66, 255); print s; print length(sprintf("%10s", "x")); print sprintf("%s %s", "only") }	n6
sprintf-wide	BEGIN { printf "%.30g %.40e %.100f\n", 2^100, 1/7, 1e-5; printf "%.30g|%5000.3f|\n", 0.1, 1; x = sprintf("%.30g", 2^70); print x; OFMT = "%.30g"; print 0.1 }	n6
sub-gsub	{ n = sub(/a/, "[&]"); m = gsub(/[0-9]/, "<&>", $0); print n, m, $0, NF; t = $1; gsub(/./, "\\&", t); print t }	words
sub-target	BEGIN { s = "aaa"; print gsub(/x*/, "-", s), s; t = "hello"; sub(/l+/, "L", t); print t; u = "a.b.c"; print gsub(".", "/", u), u }	n6
split	{ n = split($0, a); print n, a[1], a[n]; k = split($0, b, /a/); print k, b[1]; j = split("", c); print j, length(c) }	words
split-sep	BEGIN { n = split("a:b::c", p, ":"); for (i = 1; i <= n; i++) printf "[%s]", p[i]; print ""; n = split("  x  y ", q, " "); print n, q[1], q[2]; print split("abc", r, ""), r[3] }	n6
CASES
finish
