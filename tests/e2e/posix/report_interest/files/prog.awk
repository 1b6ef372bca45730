# Compound interest table: principal, rate in percent, years.
{
    printf "%s at %s%% for %d years\n", $1, $2, $3
    amount = $1
    for (y = 1; y <= $3; y++) {
        amount *= 1 + $2 / 100
        printf "  year %2d: %10.2f\n", y, amount
    }
}
