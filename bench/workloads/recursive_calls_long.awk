# input: none
# Recursive function calls, long enough that compiling a unit pays.
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
BEGIN { print fib(34) }
