# Counters first read before their first increment: the unset value prints
# as "" and compares as both "" and 0.
{ if (x == "") print "empty", NR; if (!x) print "falsy", NR; print "[" x "]", length(x) }
{ if (x < 2) print "lt", x; if (x < "2") print "slt", x; s = s x; a[x] = NR; y = x; x++ }
NR == 1 { print k; k = 0 } { k++ }
END { print x, y, k, s, n + 0, n "", (n == 0), (n == ""); for (i = 0; i <= 4; i++) printf "%s=%s ", i, a[i]; print "<" a[""] ">" }
function f() { return t } END { print "f=" f() "."; t++; print "f=" f() }
END { while (w < 3) { printf "%s,", w; w++ } do { printf "%s;", v; v++ } while (v < 2); print "" }
