# Functions whose bodies only compute numbers from their parameters, called
# with every kind of argument (numbers, strings, strnums, unset, missing and
# extra ones, fields, expressions), deep tail calls, infinities and NaN.
# Each line is what gawk prints, but for the division and power by zero,
# which give IEEE infinities here where gawk stops.
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function fibIf(n) { if (n < 2) return n; return fibIf(n - 1) + fibIf(n - 2) }
function tak(x, y, z) { return y < x ? tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) : z }
function ack(m, n) { if (m == 0) return n + 1; if (n == 0) return ack(m - 1, 1); return ack(m - 1, ack(m, n - 1)) }
function even(n) { if (n == 0) return 1; return odd(n - 1) }
function odd(n) { if (n == 0) return 0; return even(n - 1) }
function id(n) { return n }
function neg(n) { return -n }
function div(a, b) { return a / b }
function mod(a, b) { return a % b }
function pw(a, b) { return a ^ b }
function lt(a, b) { return a < b }
function le(a, b) { return a <= b }
function eq(a, b) { return a == b }
function no(a) { return !a }
function both(a, b) { return a && b }
function either(a, b) { return a || b }
function sign(n) { if (n > 0) { if (n > 100) return 2; return 1 } else if (n < 0) return -1; return 0 }
function partial(n) { if (n > 0) return 1 }
function big(n) { return n * 1e300 * 1e300 }
function nan(n) { return big(n) - big(n) }
function clamp(lo, x, hi) { return x < lo ? lo : x > hi ? hi : x }
function usesGlobal(n) { return n + g }
function many(a, b, c, d, e, f, g, h, i) { return a + b + c + d + e + f + g + h + i }
BEGIN {
  print fib(20), fibIf(20), tak(18, 12, 6), ack(2, 9), even(1000001), odd(1000001)
  x = "007"; y = 7; z = "abc"
  print id(x), id(y), id(z), "[" id() "]", id(1, 2), id(-0), id(1e3), length(id(12))
  print neg(0), neg(y), neg(-2.5), div(1, 0), div(-1, 0), div(5, 2), mod(-7, 3), pw(2, 10), pw(0, -1)
  print lt(9007199254740993, 9007199254740992), le(2^53, 2^53 + 1), eq(2^53, 2^53 + 1), eq(1e308 * 10, 1e308 * 10)
  print no(0), no(2), no(-0), both(1, 0), both(2, 3), either(0, 0), either(0, 3)
  print sign(500), sign(5), sign(-5), sign(0), "[" partial(1) "][" partial(0) "]"
  print big(1), big(-1), big(0), (nan(1) ? "t" : "f"), (nan(1) == nan(1)), (nan(1) < 1), (nan(1) <= 1)
  print clamp(0, -3, 10), clamp(0, 5, 10), clamp(0, 50, 10), clamp(0, y * 2, 10)
  g = 10; print usesGlobal(1), many(1, 2, 3, 4, 5, 6, 7, 8, 9)
  split("5 x 2", parts); print id(parts[1]), fib(parts[3] + 10), id(parts[2])
  s = fib(10) "" fib(11); print s, fib(10) fib(11), (fib(10) < fib(11) ? "less" : "more")
}
{ print fib($1), id($1), id($1 + 0), tak($1, $2, $3) }
