# Total of the amounts in the second field, for the lines where it is positive.
$2 > 0 { n += $2 }
END { print n }
