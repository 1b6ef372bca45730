# Joins two files on their first field: the first file gives department
# names, the second lists employees by department number.
NR == FNR { dept[$1] = $2; next }
{
    name = ($1 in dept) ? dept[$1] : "unknown"
    count[name]++
    members[name] = members[name] (count[name] > 1 ? " " : "") $2
}
END {
    for (d in count) print d, count[d], members[d] | "sort"
    close("sort")
}
