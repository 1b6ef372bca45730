# input: table
# Group-by sum over a thousand keys.
{ s[$1] += $2 }
END { for (k in s) { n++; t += s[k] } print n, t }
