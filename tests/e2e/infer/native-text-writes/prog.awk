# Globals that a run can give text without an assignment node: -v and
# name=value operands, getline var, sub/gsub targets, for-in variables and
# split; each is also counted as an integer elsewhere.
BEGIN { print "begin", n, n + 1, (n < "10"), length(n) }
{ print NR, n, n + 1, (n == 5), (n < 10) }
END {
  for (i = 0; i < 3; i++) n++
  print "end", n, (n < "9")
  g = 0; g++; "echo 42" | getline g; print g, g + 1, (g == "42"), (g < "5")
  h = 0; h++; while (("printf \"7\\n08\\n\"" | getline h) > 0) print h, h * 2, (h < "1")
  t = 0; t++; sub(/1/, "one", t); print t; u = 2; u++; gsub(/3/, "three", u); print u
  m = 0; m++; z["b"] = 1; for (m in z) print m, (m == "b"); m++; print m
  c = split("3 1 2", parts); c++; print c, parts[1] + parts[2]
}
