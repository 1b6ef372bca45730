# input: table
# The sum of two columns.
{ a += $2; b += $3 } END { printf "%d %.2f\n", a, b }
