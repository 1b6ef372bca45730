# Prints each record's fields in reverse order, then the widest field seen.
{
    out = ""
    for (i = NF; i > 0; i--) {
        out = out $i (i > 1 ? OFS : "")
        if (length($i) > wmax) { wmax = length($i); widest = $i }
    }
    print out
}
END { print "widest:", widest }
