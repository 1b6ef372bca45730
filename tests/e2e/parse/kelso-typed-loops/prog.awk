function scale(v: num, inout out, k: copy num): num {
    out = v * k
    return out
}
{
    for (name, amount in totals)
        printf "%s %d\n", name, amount
    for item in items
        seen[item]++
    if (NF > 2) total += scale($2, last, 2); else if (NF) total++; else skipped++
}
END { print total, skipped + 0 }
