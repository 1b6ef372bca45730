# input: table
# Counting records: nothing but NR read.
END { print NR }
