function fact(n) { if (n <= 1) return 1; return n * fact(n - 1) }
function cube(n) { return n * n * n }
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function twice(n) { return n + n }
function next1(n) { return n + 1 }
function down(n) { return n < 1 ? n : down(n - 1) }
function show(n) { return "[" n "]" }
function fill(n) { n[1] = 5; return length(n) }
function halve(n) { return n / 2 }
function sq(n) { return n * n }
function grow(n, k) { return k < 1 ? n : grow(n * 1000, k - 1) }
BEGIN {
  print fact(25), fact(20), fact(21)
  print cube(3000000), cube(2097152), cube(-2097153)
  print fib(20), fib(1), fib(0)
  print twice(4611686018427387904), twice(9007199254740992), next1(9007199254740992)
  print next1(9007199254740993), next1(2^53 - 1), next1(-2^53)
  print twice(2.5), twice("3x"), next1("abc"), next1(1e15), down(3.5), down("2")
  print show(), show(u), next1(), twice(v), fact()
  print fill(arr), arr[1], show(7)
  print halve(7), halve(-1), sq(3037000500), sq(-3037000499)
  print grow(1, 5), grow(7, 8), grow(-3, 7)
  x = 0; x = -x; print twice(x), next1(x), show(x)
}
