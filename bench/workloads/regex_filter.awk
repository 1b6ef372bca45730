# input: text
# Regex filter with alternation and classes.
/qu[a-z]+k|[0-9][0-9]x|^the +lazy/ { n++ } END { print n + 0 }
