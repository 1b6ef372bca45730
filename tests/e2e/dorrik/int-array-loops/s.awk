# a reduction of a number array, in plain AWK: every element and unset ones
BEGIN {
  for (i = 0; i < 6; i++) x[i] = i / 2
  n = 8
  for (i = 0; i < n; i++) s += x[i]
  print s, i, length(x)
  acc = "text"
  for (i = 0; i < 0; i++) acc += x[i]
  print acc, i
  for (i = 0; i < 2.5; i++) p *= x[i]
  print p + 0, i
}
