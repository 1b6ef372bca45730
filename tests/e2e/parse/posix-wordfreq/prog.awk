# Count words, case-folded, and print them by frequency through sort.
function norm(w,    t) {
    t = tolower(w)
    gsub(/[^a-z0-9]+/, "", t)
    return t
}

{
    for (i = 1; i <= NF; i++) {
        w = norm($i)
        if (w != "")
            count[w]++
    }
}

END {
    for (w in count)
        printf "%7d %s\n", count[w], w | "sort -rn"
    close("sort -rn")
    delete count
}
