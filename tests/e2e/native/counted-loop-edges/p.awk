BEGIN {
  for (i = 0; i < 5; i++) a[i] = i * 10
  for (i = 0; i < 5; i++) if (a[i] == 30) break
  print i
  for (j = 0; j < 2.5; j++) s += b[j]
  print j, s + 0, length(b)
  for (k = 0; k < 3; k++) t += c[k]
  print length(c), t + 0
  e[1] = 1; e[1] = 2; print e[1]
  n = 1e12; for (m = 0; m < n; m++) { f[m] = m; if (m == 3) break }
  print m, length(f)
}
