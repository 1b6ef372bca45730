# Integers near 2^31, 2^53 and int64's limits, quotients, remainders, int()
# and negative zeros: nothing a native integer cannot hold may be one.
BEGIN {
  i = 2147483647; i++; print i; i += 1048576; i += 1048576; print i
  n = 0; for (k = 0; k < 100; k++) n += 1048576; print n, n / 3
  t = 1; while (t < 1000000) t += t; print t
  for (b = 9007199254740990; b < 9007199254740994; b++) { print b; if (++guard > 6) break }
  p = 1; for (k = 0; k < 70; k++) p = p * 2; print p
  q = 9223372036854775807; print q; r = -9223372036854775808; print r
  x = 7; y = 2; print x / y, int(x / y), x % y; m = -7; print m % 2, int(m / 2)
  z = 0; z = -z; w = -4; w %= 2; v = 0; v++; v--; printf "%g %g %g %g %g\n", z, w, -v, -0, -(0)
  u = 5; u -= 5; printf "%g %g\n", u, -u; s = 2; s %= 3; print s; e = 0; e--; e--; print e, -e, e % 2
  f = int(-0.5); printf "%g\n", f; g = int(2 ^ 60); print g; h = int(2 ^ 70); print h
  j = 1; j += 0.5; print j; l = 3; l /= 2; print l; o = 2; o ^= 0.5; print o
  print atan2(0, z), atan2(0, -v)
}
function fact(n) { if (n <= 1) return 1; return n * fact(n - 1) }
function tw(n) { return n + n }
BEGIN { print fact(25); c = fact(20); c++; print c; d = 1; for (k = 0; k < 70; k++) d = tw(d); print d }
