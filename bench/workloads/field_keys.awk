# input: table
# Fields as subscripts: membership and element reads keyed by $1, and the
# number of $2.
{ if ($1 in seen) hit++; else seen[$1] = 1; t += seen[$1] + $2 }
END { print hit, t }
