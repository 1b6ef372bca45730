BEGIN { FS = ":"; OFS = "\t" }
function max(a, b) { return a > b ? a : b }
$3 >= 1000 {
    users[$1] = $3
    shells[$7]++
    grid[NR, $7] = $1
    widest = max(widest, length($1))
}
END {
    for (u in users) print u, users[u] > "users.txt"
    for (s in shells) {
        split(s, parts, "/")
        print parts[length(parts)], shells[s]
    }
    if ((2, "/bin/sh") in grid) print "second user uses sh"
    printf "%-*s|\n", widest, substr("name", 1, 3)
    exit
}
