# Native counters formatted, converted and compared with strings and with
# the strnum fields of the input.
BEGIN {
  i = 5; printf "%d %i %c %s %x %o %5.2f|%-4d|%04d|%e\n", i, i, 65 + i, i, i + 250, i, i, i, i, i
  c = 65; printf "%c%c%c|\n", c, c + 1, c + 256
  for (j = 0; j < 12; j++) ; print j, (j < "9"), (j "" == "12"), (j < 9), (j == "12"), (j == 12.0)
  k = 0; k++; s = sprintf("%d", k); print (s == k ""), (k == 1.0), (k == "1"), (k == "1.0")
  for (q = 0; q < 5; q++) w = w q; print w, w + 0, length(w)
}
{ n = 0; for (f = 1; f <= NF; f++) if ($f < 10) n++; print NR, n, (f == NF + 1), ($1 < f), ($1 == f - 3) }
{ for (f = 1; f <= NF; f++) if ($f == f) print NR, f, "eq" }
{ one = 0; one++; if ($1 == one) print "one", NR; if ($2 > one) print "gt", NR; $one = "F"; print; print NF }
