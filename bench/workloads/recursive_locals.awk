# input: none
# Recursion through local variables (extra parameters) and assignments:
# the body runs statement by statement.
function fib(n,   a, b) { if (n < 2) return n; a = fib(n - 1); b = fib(n - 2); return a + b }
BEGIN { print fib(27) }
