function id(x) { return x }
function dec(x: int) { return x }
function walk(v) { return v < 1 ? v : walk(v - 1) }
{ print id($1 - 1), id($2 + 1), dec($1 - 1), walk($1 + 0.5) }
END {
  s = "5"; z = -0; big = 2^60
  print id(s - 1), id(u - 1), id(z - 0), id(z + 0), id(big + 1), id(NR - 1), dec(big - 1), dec(z - 0.5)
  for (i = 0; i < 3; i++) t = t id(i + 1) dec(i - 1)
  print t, id(i - 1), walk(2.5), walk("3"), walk(-1)
}
