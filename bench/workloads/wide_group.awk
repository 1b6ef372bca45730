# input: wide
# A group-by on the second column of a 20-column table.
BEGIN { FS = "\t" } { s[$2] += $3 }
END { for (k in s) { n++; t += s[k] } printf "%d %.0f\n", n, t }
