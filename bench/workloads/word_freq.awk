# input: text
# Word frequencies: the count of distinct words and the highest count.
{ for (i = 1; i <= NF; i++) c[$i]++ }
END { for (w in c) { n++; if (c[w] > best) best = c[w] } print n, best }
