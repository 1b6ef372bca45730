BEGIN {
  s = sprintf("%5.2f|%-4s|%c|%d|%x|%c|%.3s|%5%|%*d|%e", 3.14159, "ab", 65, -7.9, 255, "hello", "abcdef", 6, 42, 1234.5)
  print s
  t = "hello world"; n = gsub(/o/, "0", t); print n, t
  t = "aaa"; n = sub(/a/, "[&]", t); print n, t
  t = "abc"; n = gsub(/x*/, "-", t); print n, t
  t = "a.b.c"; n = gsub(/\./, "\\&", t); print n, t
  t = "xay"; n = gsub(/a|/, "<&>", t); print n, t
  print match("foobar", /o+/), RSTART, RLENGTH
  print match("foobar", /z/), RSTART, RLENGTH
  n = split("a:b::c", arr, ":"); print n, arr[1], arr[3], arr[4]
  n = split("  x  y ", arr); print n, arr[1], arr[2]
  n = split("a1b22c", arr, /[0-9]+/); print n, arr[3]
  n = split("abc", arr, ""); print n, arr[2]
  print length("héllo"), substr("hello", 2, 3), substr("hello", 0), substr("hello", -1, 3), index("hello", "ll")
  print toupper("abcé"), tolower("ABC")
  print ("ab" ~ /^a/), ("ab" ~ "b$"), ("a+b" ~ /a\+b/), ("x{2}" ~ /x{2}/), ("xx" ~ /x{2}/), ("]" ~ /[]]/), ("a-" ~ /[\-]$/), ("a{" ~ /a{/), ("\t" ~ /\t/), ("/" ~ /\//)
  a["x"]; a[3]; a[1]; a["b"]; a[10]; delete a["x"]; a["x"] = 1; a[5000] = 2
  for (k in a) printf "%s ", k
  print length(a), ("x" in a), ("y" in a)
  CONVFMT = "%.2f"; b[0.123] = 1; for (k in b) print k; x = 0.5 ""; print x
  OFMT = "%.1f"; print 3.14159, 17, 1e20, -0.25
  srand(1); print rand(), rand()
  c[1, "x"] = 5; for (k in c) { n = split(k, parts, SUBSEP); print n, parts[1], parts[2] }
}
