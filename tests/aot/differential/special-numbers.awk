BEGIN {
  inf = 1e308 * 10; ninf = -inf; nan = log(-1)
  print inf, ninf, -nan, (nan == nan), (inf > 1e308)
  printf "%f %e %g %d\n", inf, ninf, inf, 3
  print 9007199254740993, 9007199254740992 + 1, 2^53 + 1, 18446744073709551616
  print -9223372036854775808, 9223372036854775807, 1e19, int(1e19), int(-1e19)
  printf "%d %d %.0f\n", 2^63, -2^63, 2^64
  print 0.1 + 0.2, 1/3, 100000000000000000000, 1e-300 * 1e-300
}
