# input: wide
# Two leading columns of a 20-column tab-separated table summed.
BEGIN { FS = "\t" } { qty += $3; price += $4 } END { printf "%.0f %.2f\n", qty, price }
