# Comparisons by the operands' kinds (fields and getline text are strnums,
# constants keep theirs) and the values of names never set.
{ print ($2 < $3), ($2 < "10"), ($2 == $2 + 0), ($1 < $4), ($3 == 0), ($5 == "") }
END {
  print ("10" < "9"), (10 < 9), ("abc" < "abd"), (2 < "10"), ("a" > ""), (1e3 == "1000")
  print (u == 0), (u == ""), length(u), u + 0, "[" u "]", (u < 1), (u < "a")
  a["k"] = 1; print ("k" in a), ("z" in a), length(a); v = a["z"]; print length(a), "[" v "]"
  x = "3.0"; y = 3; print (x == y), (x + 0 == y), (x "" == y "")
}
