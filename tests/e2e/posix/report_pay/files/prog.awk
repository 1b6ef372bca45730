# Pay report: header, one formatted line per paid employee, totals, and the
# best earner; unpaid employees are listed at the end.
BEGIN {
    printf "%-10s %6s %5s %8s\n", "NAME", "RATE", "HOURS", "PAY"
    printf "%-10s %6s %5s %8s\n", "----", "----", "-----", "---"
}
$3 > 0 {
    pay = $2 * $3
    total += pay
    paid++
    printf "%-10s %6.2f %5d %8.2f\n", $1, $2, $3, pay
    if (pay > best) { best = pay; bestName = $1 }
}
$3 == 0 { idle[++nidle] = $1 }
END {
    printf "%-10s %6s %5s %8.2f\n", "TOTAL", "", "", total
    if (paid > 0) printf "average pay %.2f over %d employees\n", total / paid, paid
    print "highest:", bestName, best
    for (i = 1; i <= nidle; i++) line = line (i > 1 ? ", " : "") idle[i]
    print "not paid:", line
}
