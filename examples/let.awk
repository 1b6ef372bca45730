# kelso, the default dialect: AWK with `let` for variables that live only in
# their block (here, one record's action).
# Run: ombrix -f examples/let.awk examples/sales.txt
{
    let amount = $2 + 0
    if (amount > 0) sum[$1] += amount
}
END {
    for (region in sum) {
        let line = region ": " sum[region]
        print line | "sort"
    }
}
