# input: text
# Byte scans: substr(s, i, 1) against one-byte literals and as a subscript.
BEGIN { split("a e i o u", vs); for (j in vs) v[vs[j]] = 1 }
{ n = length($0); for (i = 1; i <= n; i++) { if (substr($0, i, 1) == "e") e++; w += v[substr($0, i, 1)] } }
END { print e, w }
