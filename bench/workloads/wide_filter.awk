# input: wide
# A filter on two columns of a 20-column table, printing three others.
BEGIN { FS = "\t"; OFS = "\t" } $5 >= 500 && $11 < 50 { print $1, $2, $4 }
