# input: none
# An array reduction: a numeric array of two million elements filled in
# BEGIN, then summed by a counted loop.
BEGIN {
  n = 2000000
  for (i = 1; i <= n; i++) a[i] = (i * 7) % 1000
  for (i = 1; i <= n; i++) s += a[i]
  printf "%d elements, sum %d\n", n, s
}
