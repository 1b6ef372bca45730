function fib(n: int) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
function down(n: int) { return g(n - 1) }
function up(n: int) { return g(n + 1) }
function g(m: int) { return m }
function cmp(n: int) { return (n < 2) (n <= 2) (n > 2) (n >= 2) (n == 2) (n != 2) }
function edge(n: int) { return (n < -3) (n == 0) (n != 9007199254740991) (n > 9007199254740991) }
function narrow(n: i32) { return h(n + 1) }
function h(m: i32) { return m }
function two(n: int, m) { return m < 2 ? n : two(n - 1, m - 1) + two(n + 2, m - 2) }
function wide(n: int) { return n - 1 < 3 }
function mixed(n: int) { return (2 < n) (n < 2.5) (n < "10") }
function plain(n) { return n < 2 ? n : plain(n - 1) + plain(n - 2) }
BEGIN {
  print fib(0), fib(1), fib(-3), fib(20)
  print down(5), down(-9223372036854775807), down(9007199254740993), down(-9007199254740992)
  print up(41), up(9223372036854775806), up(9007199254740991)
  print cmp(1), cmp(2), cmp(3), cmp(-9223372036854775807), cmp(9223372036854775807)
  print edge(-4), edge(0), edge(9007199254740991), edge(9007199254740993)
  print narrow(5), two(7, 12), wide(4), wide(3), mixed(9), mixed(100), mixed(1)
  print plain(15), plain("5"), plain(2.5), plain("abc"), plain(x)
}
