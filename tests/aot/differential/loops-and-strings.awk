BEGIN {
  for (i = 0; i < 5; i++) { if (i == 3) continue; s = s i }
  while (j < 3) j++
  do { k += 2 } while (k < 7)
  print s, j, k
  t = "a,b,,c"; n = gsub(/,/, ";", t); print n, t
  u = "hello world"; sub(/o/, "0", u); print u, match(u, /w.r/), RSTART, RLENGTH
  print sprintf("%05.1f", 3.14159), length(), 10 % 3, -7 % 3, 2 ** 10
}
