/^#/ { next }
/^BEGIN_BLOCK$/, /^END_BLOCK$/ { inblock++ ; print "in:", $0; next }
NF == 0 { blank++ }
$1 ~ /^[0-9]+$/ && $2 !~ /x/ { sum += $1 } ; NR % 2 { odd++ }
{
    i = 0
    do {
        i++
    } while (i < 3)
    big = ($1 > 100) ? "big" : "small"
    if (!seen[$1]++) uniq++; else dup++
}
END {
    print "blank", blank + 0, "sum", sum, "odd", odd, unset
    print (1, 2) in seen, uniq > "/dev/stderr"
    printf("%s=%d\n", "dup", dup) >> "counts.txt"
    exit inblock ? 0 : 1
}
