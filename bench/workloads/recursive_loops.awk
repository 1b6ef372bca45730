# input: none
# Recursion whose levels run loops over local variables (an iterative
# helper called from a tree recursion): assignments, `for` and `while`.
function ifib(n,   a, b, t, i) { a = 0; b = 1; for (i = 0; i < n; i++) { t = a + b; a = b; b = t } return a }
function walk(n,   s, k) { if (n < 2) return ifib(n + 20); s = 0; k = n; while (k > 0) { s += k % 3; k-- } return s + walk(n - 1) + walk(n - 2) }
BEGIN { print walk(22) }
