# Functions whose locals (parameters a call leaves out) hold numbers, through
# assignments, increments and loops: locals assigned on every path before
# they are read, and locals read before that, on some paths only, used as
# strings or arrays, printed or passed on while unset; deep recursion and
# tail calls through locals. Each line is what gawk prints, but for the
# division and remainder by zero, which give IEEE values here where gawk
# stops.
function fib(n,   a, b) { if (n < 2) return n; a = fib(n - 1); b = fib(n - 2); return a + b }
function ifib(n,   a, b, t, i) { a = 0; b = 1; for (i = 0; i < n; i++) { t = a + b; a = b; b = t } return a }
function rfib(n,   r) { if (n < 2) return ifib(n); r = rfib(n - 1) + rfib(n - 2); return r }
function cnt(n,   i) { while (i < n) i++; return i }
function cntNum(n,   i) { while (i < n) i++; return i + 0 }
function early(n,   a) { return a }
function half(n,   a) { if (n > 0) a = n; return a }
function both(n,   a) { if (n > 0) a = n; else a = -n; return a }
function loopOnly(n,   a, i) { for (i = 0; i < n; i++) a = i; return a }
function passOn(n,   a) { return id(a) }
function passAfter(n,   a) { a = n * 2; return id(a) }
function id(x) { return x }
function str(n,   a) { a = n; return a "" }
function strLocal(n,   a) { a = n ""; return a + 1 }
function arr(n,   a) { a[1] = n; return a[1] + 1 }
function printed(n,   a) { a = n + 1; print "in", a; return a }
function jumps(n,   i, s) { s = 0; for (i = 1; ; i++) { if (i > n) break; if (i % 2) continue; s += i } return s }
function dw(n,   s) { s = 0; do { s += n; n-- } while (n > 0); return s }
function ops(n,   a) { a = n; a += 3; a -= 1; a *= 2; a /= 4; a %= 7; a ^= 2; return a }
function inc(n,   a, b) { a = n; b = a++; b += ++a; b -= a--; return b * 10 + --a }
function zdiv(n,   a) { a = n; a /= 0; return a }
function zmod(n,   a) { a = n; a %= 0; return a }
function retIn(n,   i) { for (i = 0; ; i++) if (i * i >= n) return i }
function whileRet(n,   i) { i = n; while (i > 0) { if (i % 7 == 0) return i; i-- } return -1 }
function given(n, a) { if (n > 0) a = a + n; return a }
function deep(n,   r) { if (n == 0) return 0; r = deep(n - 1); return r + 1 }
function tree(n,   l, r) { if (n == 0) return 1; l = tree(n - 1); r = tree(n - 1); return l + r - (n % 3 == 0) }
function sumTo(n, acc,   t) { if (n == 0) return acc; t = acc + n; return sumTo(n - 1, t) }
function evenL(n,   m) { if (n == 0) return 1; m = n - 1; return oddL(m) }
function oddL(n,   m) { if (n == 0) return 0; m = n - 1; return evenL(m) }
function gcd(a, b,   t) { while (b) { t = b; b = a % b; a = t } return a }
function collatz(n,   s) { s = 0; while (n != 1) { n = n % 2 ? 3 * n + 1 : n / 2; s++ } return s }
function shadow(n,   g) { g = n + 1; return g }
function setGlobal(n,   a) { a = n * 3; G = a; return a }
function lenLocal(n,   a) { a = n * 2; return length(a) }
function fill(arr, n) { arr[1] = n; arr[2] = n * 2 }
function viaArray(n,   a) { fill(a, n); return a[1] + a[2] }
function asArg(n,   a) { return viaArray(a) }
BEGIN {
  print fib(20), ifib(50), rfib(15), fib(0), fib(1), fib(-3), fib(2.5)
  print cnt(5), "[" cnt(0) "]", cntNum(0), cntNum(3), length(cnt(0)), length(cntNum(0))
  print "[" early(1) "]", "[" half(1) "][" half(0) "]", both(-3), both(4), "[" loopOnly(0) "]", loopOnly(4)
  print "[" passOn(1) "]", passAfter(4), str(7), str(0.1), strLocal("3x"), arr(4)
  x = printed(1); print x
  print jumps(10), dw(4), dw(0), ops(5), inc(5), zdiv(1), zdiv(-1), zmod(3)
  print retIn(50), retIn(0), whileRet(20), whileRet(6)
  print given(2), "[" given(0) "]", given(2, 3), given(0, "x"), given(1, "4z")
  print deep(1000), deep(20000), tree(12), sumTo(10000), evenL(100001), oddL(100001)
  print gcd(1071, 462), gcd(0, 5), collatz(27), collatz(97)
  g = 5; print shadow(1), g, setGlobal(2), G, lenLocal(50), viaArray(4), asArg(1)
  s = fib(10) fib(11); print s, (fib(10) < fib(11) ? "less" : "more"), (fib(12) == 144)
  y = "12"; print fib(y), ifib(y), fib("8x"), dw(y)
}
{ print fib($1), ifib($1), cnt($1), sumTo($1, 0), gcd($1, 12) }
