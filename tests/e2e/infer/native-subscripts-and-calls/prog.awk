# Native counters as subscripts, as arguments of user and built-in
# functions, inside while/do/for loops, deleted elements and the exit code.
function dbl(v) { return v * 2 }
function inc(v) { v++; return v }
function put(arr, key) { arr[key] = key * 2 }
BEGIN {
  for (i = 0; i < 3; i++) a[i] = i
  for (i = 0; i < 3; i++) print a[i], (i in a), ((i + 1) in a), a[i ""], a[i + 0.0]
  for (i = 0; i < 3; i++) for (j = 0; j < 2; j++) m[i, j] = i * 10 + j
  for (i = 0; i < 3; i++) for (j = 0; j < 2; j++) s += m[i, j]; print s, ((1, 1) in m), ((2, 2) in m)
  for (i = 1; i <= 3; i++) print dbl(i), dbl(i ""), inc(i), substr("abcdef", i, i), index("abcabc", i)
  k = 0; k++; print inc(k), k, inc(k ""), k
  for (i = 0; i < 3; i++) put(P, i); for (i = 0; i < 3; i++) printf "%s ", P[i]; print ""
  str = "hello world"; for (i = 1; i <= length(str); i++) if (substr(str, i, 1) == "o") print i
  i = 0; while (i < 5) i++; do { d++ } while (d < 7); for (e = 10; e > 0; e -= 3) ; print i, d, e
  r = 3; delete a; a[r] = 1; print length(a), (r in a); delete a[r]; print length(a), (r in a)
  x = 1; y = x; y++; z = y; print x, y, z, (x < y), (y "" < "10")
  code = 3; code++
}
END { exit code }
