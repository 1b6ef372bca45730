function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function fill(arr, n,   i) { for (i = 1; i <= n; i++) arr[i] = i * i }
function cat3(a, b, c) { return a "-" b "-" c }
{ s = s cat3($1, NR, length($1)) " " }
END { print fib(20); fill(sq, 5); print sq[3], sq[5], length(sq); print s; print substr("hello", 2, 3), index("hello", "ll"), toupper("abc"), tolower("DEF") }
