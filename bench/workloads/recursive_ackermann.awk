# input: none
# Two-parameter recursion through if/return statements, two of its three
# calls in tail position (Ackermann), kept shallow enough for every AWK.
function ack(m, n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)) }
BEGIN { for (i = 0; i < 300; i++) s += ack(2, 60); print s }
