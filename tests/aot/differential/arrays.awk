{ count[$4]++; sum[$4] += $2; a[NR] = $1 }
END {
  for (k = 1; k <= NR; k++) printf "%s ", a[k]; print ""
  print count["x"], count["y"], sum["x"], ("q" in count), ("z" in count)
  delete count["x"]; print length(count)
  n = split("a:b:c", parts, ":"); print n, parts[1] parts[3]
  m[1, 2] = "pair"; for (key in m) { split(key, ij, SUBSEP); print ij[1], ij[2], m[key] }
}
